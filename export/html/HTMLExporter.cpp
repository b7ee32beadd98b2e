#include "export/html/HTMLExporter.h"

#include <QChar>
#include <QSet>

namespace lumivarka::HTMLExporter {

QString escapeHTML(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += QStringLiteral("&amp;");
            break;
        case u'<':
            out += QStringLiteral("&lt;");
            break;
        case u'>':
            out += QStringLiteral("&gt;");
            break;
        case u'"':
            out += QStringLiteral("&quot;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString headingID(QStringView plainText)
{
    const QList<uint> scalars = plainText.toString().toLower().toUcs4();
    QString id;
    bool pendingDash = false;
    for (uint scalar : scalars) {
        if (QChar::isLetterOrNumber(char32_t(scalar))) {
            if (pendingDash && !id.isEmpty())
                id += u'-';
            pendingDash = false;
            id += QString::fromUcs4(reinterpret_cast<const char32_t*>(&scalar), 1);
        } else {
            pendingDash = true;
        }
    }
    return id;
}

const QRegularExpression& allowedInlineTagPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?:</?u>|</a>|</span>|<span class="cite-group">|<a class="cite" href="#ref-[^"<>]*">)$)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

bool isAllowedInlineTag(QStringView raw)
{
    return allowedInlineTagPattern().match(raw.toString()).hasMatch();
}

QString removingInvisibles(QStringView text)
{
    QString out;
    out.reserve(text.size());
    const QList<uint> scalars = text.toString().toUcs4();
    for (uint scalar : scalars) {
        const auto c = char32_t(scalar);
        if (QChar::isSpace(c) || QChar::category(c) == QChar::Other_Control)
            continue;
        out += QString::fromUcs4(&c, 1);
    }
    return out;
}

QString safeHref(QStringView destination)
{
    static const QSet<QString> allowed = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("mailto"),
        QStringLiteral("tel"), QStringLiteral("ftp")};
    const QString cleaned = removingInvisibles(destination);
    const qsizetype colon = cleaned.indexOf(u':');
    if (colon > 0) {
        const QStringView scheme = QStringView(cleaned).left(colon);
        const bool isPath = scheme.contains(u'/') || scheme.contains(u'?') || scheme.contains(u'#');
        if (!isPath && !allowed.contains(scheme.toString().toLower()))
            return QStringLiteral("#");
    }
    return escapeHTML(destination);
}

QString mediaType(QStringView path)
{
    const qsizetype dot = path.lastIndexOf(u'.');
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString extension = dot > slash ? path.mid(dot + 1).toString().toLower() : QString();
    if (extension == QStringLiteral("png"))
        return QStringLiteral("image/png");
    if (extension == QStringLiteral("jpg") || extension == QStringLiteral("jpeg"))
        return QStringLiteral("image/jpeg");
    if (extension == QStringLiteral("gif"))
        return QStringLiteral("image/gif");
    if (extension == QStringLiteral("svg"))
        return QStringLiteral("image/svg+xml");
    if (extension == QStringLiteral("webp"))
        return QStringLiteral("image/webp");
    if (extension == QStringLiteral("pdf"))
        return QStringLiteral("application/pdf");
    return QStringLiteral("application/octet-stream");
}

namespace {

QStringView trimmedSpacesAndTabs(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t'))
        ++begin;
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t'))
        --end;
    return text.sliced(begin, end - begin);
}

} // namespace

std::pair<QString, QString> splitEquationCaption(QStringView code)
{
    const QList<QStringView> lines = code.split(u'\n');
    const QStringView first = trimmedSpacesAndTabs(lines.value(0));
    const QString marker = QStringLiteral("% caption:");
    if (first.startsWith(marker)) {
        QStringList rest;
        for (qsizetype i = 1; i < lines.size(); ++i)
            rest << lines[i].toString();
        return {rest.join(u' ').trimmed(), trimmedSpacesAndTabs(first.mid(marker.size())).toString()};
    }
    QString latex = code.toString();
    latex.replace(u'\n', u' ');
    return {latex.trimmed(), QString()};
}

QString telephoneDigits(QStringView phone)
{
    QString digits;
    for (QChar c : phone) {
        if (c.isDigit() || c == u'+')
            digits += c;
    }
    return digits;
}

QString removingComments(QStringView text)
{
    static const QRegularExpression comment(QStringLiteral(R"(<!--[\s\S]*?-->)"));
    QString out = text.toString();
    out.remove(comment);
    return out;
}

} // namespace lumivarka::HTMLExporter

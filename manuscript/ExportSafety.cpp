#include "manuscript/ExportSafety.h"

#include <QChar>
#include <QSet>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace lumivarka::exportSafety {

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// The scheme before the first colon, lower-cased; empty when the colon comes
// after a path, query or fragment begins, or there is none.
QString schemeOf(const QString& cleaned)
{
    const qsizetype colon = cleaned.indexOf(u':');
    if (colon <= 0)
        return {};
    const QStringView scheme = QStringView(cleaned).left(colon);
    if (scheme.contains(u'/') || scheme.contains(u'?') || scheme.contains(u'#'))
        return {};
    return scheme.toString().toLower();
}

// The text inside the brackets that start at `open`; nothing when they do not close.
std::optional<QStringView> bracketed(QStringView latex, qsizetype open)
{
    int depth = 0;
    for (qsizetype i = open; i < latex.size(); ++i) {
        if (latex[i] == u'\\') {
            ++i;
            continue;
        }
        if (latex[i] == u'[' || latex[i] == u'{')
            ++depth;
        else if ((latex[i] == u']' || latex[i] == u'}') && --depth == 0)
            return latex.sliced(open + 1, i - open - 1);
    }
    return std::nullopt;
}

} // namespace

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

bool isSafeLinkDestination(QStringView destination)
{
    static const QSet<QString> allowed = {u"http"_s, u"https"_s, u"mailto"_s, u"tel"_s, u"ftp"_s};
    const QString cleaned = removingInvisibles(destination);
    const QString scheme = schemeOf(cleaned);
    return scheme.isEmpty() || allowed.contains(scheme);
}

bool isSafeImageSource(QStringView source)
{
    const QString cleaned = removingInvisibles(source);
    const QString scheme = schemeOf(cleaned);
    if (scheme == u"http"_s || scheme == u"https"_s)
        return true;
    if (!scheme.isEmpty())
        return scheme == u"data"_s && cleaned.mid(5).startsWith(u"image/"_s, Qt::CaseInsensitive);
    // A browser reads "%2e%2e" as "..", and "\\" as "/".
    const QString path = QUrl::fromPercentEncoding(cleaned.toUtf8());
    if (path.startsWith(u'/') || path.contains(u'\\'))
        return false;
    for (const QStringView piece : QStringView(path).tokenize(u'/')) {
        const QStringView name = piece.left(piece.indexOf(u'?')).left(piece.indexOf(u'#'));
        if (name == u".."_s)
            return false;
    }
    return true;
}

std::optional<QString> unsafeMathCommand(QStringView latex)
{
    // MathJax's html extension and the base's \mmlToken write links, styles,
    // classes, ids and data attributes; \require loads any extension.
    static const QSet<QString> refused
        = {u"href"_s, u"require"_s, u"style"_s, u"class"_s, u"cssId"_s, u"data"_s, u"mmlToken"_s};
    for (qsizetype i = 0; i < latex.size(); ++i) {
        if (latex[i] != u'\\')
            continue;
        qsizetype end = i + 1;
        while (end < latex.size() && isAsciiLetter(latex[end]))
            ++end;
        if (end == i + 1) {
            ++i; // a control symbol such as "\\" or "\{"
            continue;
        }
        const QString name = latex.sliced(i + 1, end - i - 1).toString();
        if (refused.contains(name))
            return u'\\' + name;
        if (name == u"bbox"_s) {
            qsizetype open = end;
            while (open < latex.size() && latex[open].isSpace())
                ++open;
            // Its options may be a colour, a padding or a whole style.
            if (open < latex.size() && latex[open] == u'[') {
                const std::optional<QStringView> options = bracketed(latex, open);
                if (!options || options->contains(u':'))
                    return u"\\bbox"_s;
            }
        }
        i = end - 1;
    }
    return std::nullopt;
}

bool isExportableMediaName(QStringView name)
{
    return !name.isEmpty() && name != u"."_s && name != u".."_s && !name.contains(u'/') && !name.contains(u'\\')
        && !name.contains(QChar(u'\0'));
}

QMap<QString, QByteArray> exportableMedia(const QMap<QString, QByteArray>& media)
{
    QMap<QString, QByteArray> kept;
    for (auto it = media.cbegin(); it != media.cend(); ++it) {
        if (isExportableMediaName(it.key()))
            kept.insert(it.key(), it.value());
    }
    return kept;
}

} // namespace lumivarka::exportSafety

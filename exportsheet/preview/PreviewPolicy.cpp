#include "exportsheet/preview/PreviewPolicy.h"

#include <QStringList>

namespace lumivarka {

namespace {

bool isHtmlSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f';
}

// The index just past the ">" that closes the tag starting at `from`, with
// quoted attribute values skipped; -1 when the tag never closes.
qsizetype tagEnd(const QString& html, qsizetype from)
{
    QChar quote;
    for (qsizetype i = from; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u'>') {
            return i + 1;
        }
    }
    return -1;
}

// Whether a start tag named `name` (ASCII, lower case) begins at `at`.
bool startTagAt(const QString& html, qsizetype at, QStringView name)
{
    if (html.at(at) != u'<')
        return false;
    const qsizetype nameEnd = at + 1 + name.size();
    if (nameEnd > html.size())
        return false;
    if (QStringView(html).sliced(at + 1, name.size()).compare(name, Qt::CaseInsensitive) != 0)
        return false;
    return nameEnd == html.size() || isHtmlSpace(html.at(nameEnd)) || html.at(nameEnd) == u'>'
        || html.at(nameEnd) == u'/';
}

// Where the policy element goes: just inside the page's head. A browser puts
// a policy element into effect only in the head, and one before the doctype
// would throw the page into quirks mode. The prologue the parser skips on its
// way to the head (a byte order mark, white space, comments, the doctype, the
// html start tag) is stepped over; an explicit head start tag there is
// followed directly, and where the prologue ends without one, the parser
// opens the head itself for the element put there.
qsizetype policyPosition(const QString& html)
{
    qsizetype i = 0;
    while (i < html.size()) {
        const QChar c = html.at(i);
        if (isHtmlSpace(c) || c == QChar(0xFEFF)) {
            ++i;
            continue;
        }
        if (c != u'<')
            return i;
        const QStringView rest = QStringView(html).sliced(i);
        if (rest.startsWith(u"<!--")) {
            const qsizetype close = html.indexOf(QStringLiteral("-->"), i + 4);
            if (close < 0)
                return i;
            i = close + 3;
            continue;
        }
        const bool declaration = rest.startsWith(u"<!") || rest.startsWith(u"<?");
        const bool htmlTag = startTagAt(html, i, u"html");
        const bool headTag = startTagAt(html, i, u"head");
        if (!declaration && !htmlTag && !headTag)
            return i;
        const qsizetype end = tagEnd(html, i + 1);
        if (end < 0)
            return i;
        if (headTag)
            return end;
        i = end;
    }
    return i;
}

} // namespace

QString previewContentSecurityPolicy()
{
    const QString cdn = previewScriptCdnOrigin.toString();
    const QStringList directives{
        QStringLiteral("default-src 'none'"),
        QStringLiteral("img-src data: blob:"),
        QStringLiteral("media-src data: blob:"),
        QStringLiteral("font-src data: ") + cdn,
        QStringLiteral("style-src 'unsafe-inline'"),
        QStringLiteral("script-src 'unsafe-inline' ") + cdn,
        QStringLiteral("frame-src data: blob:"),
        QStringLiteral("object-src data: blob:"),
        QStringLiteral("connect-src 'none'"),
        QStringLiteral("form-action 'none'"),
    };
    return directives.join(QStringLiteral("; "));
}

QString previewPolicyElement()
{
    return QStringLiteral("<meta http-equiv=\"Content-Security-Policy\" content=\"%1\">")
        .arg(previewContentSecurityPolicy());
}

QString injectPreviewPolicy(const QString& html)
{
    const qsizetype at = policyPosition(html);
    QString result = html;
    result.insert(at, at == 0 ? previewPolicyElement() + u'\n' : u'\n' + previewPolicyElement());
    return result;
}

} // namespace lumivarka

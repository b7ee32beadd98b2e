/*
 * Escapes text for HTML and for script string literals, one UTF-16 unit at a time.
 */
#include "platform/MarkupEscaping.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

QString unicodeEscape(QChar c)
{
    // Only the digits are upper-cased, as the "u" must stay small: "<" is 0x3C, giving "3c", then
    // "3C", then "003C".
    return u"\\u"_s + QString::number(c.unicode(), 16).toUpper().rightJustified(4, u'0');
}

} // namespace

QString escapeHTML(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        // Each input character is visited once and the output is never rescanned, so the ampersand
        // of an inserted entity is not escaped again: "<" gives "&lt;", not "&amp;lt;".
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;"_s;
            break;
        case u'<':
            out += u"&lt;"_s;
            break;
        case u'>':
            out += u"&gt;"_s;
            break;
        case u'"':
            out += u"&quot;"_s;
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString scriptStringLiteral(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
            out += u"\\\\"_s;
            break;
        case u'"':
            out += u"\\\""_s;
            break;
        case u'\n':
            out += u"\\n"_s;
            break;
        case u'\r':
            out += u"\\r"_s;
            break;
        case u'\t':
            out += u"\\t"_s;
            break;
        case u'<':
        case 0x2028:
        case 0x2029:
            out += unicodeEscape(c);
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += unicodeEscape(c);
            else
                out += c;
        }
    }
    out += u'"';
    return out;
}

} // namespace lumivarka

/*
 * Builds WordprocessingML fragments as plain strings, with no state between calls. Text runs
 * combine run properties with escaped text, and fields wrap such a run in their control runs.
 * Properties with nothing set and runs without text give an empty string, so callers can join
 * results without testing them. Inside w:rPr and w:pPr the children follow the sequence the schema
 * fixes, so a new property has to be inserted at its place in that sequence, not at the end.
 */
#include "export/docx/WordML.h"

#include <QTextBoundaryFinder>

#include <cmath>

using namespace Qt::StringLiterals;

namespace lumivarka::docx::WordML {

namespace {

// Moves the collected text into one w:t element and empties the buffer. Nothing is written for an
// empty buffer, so two tabs in a row leave no empty element between them. Without
// xml:space="preserve", blanks at the edges of the text could be lost.
void appendPendingText(QString& pending, QString& out)
{
    if (pending.isEmpty())
        return;
    out += u"<w:t xml:space=\"preserve\">"_s + escape(pending) + u"</w:t>"_s;
    pending.clear();
}

} // namespace

long whole(double value)
{
    return std::lround(value);
}

QString escape(QStringView text)
{
    QString out;
    // The extra eighth leaves room for entities; it is only a hint, and the string still grows if
    // more is needed.
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        // A valid pair is copied as a unit and the index moves past its second half. A surrogate
        // that reaches the next test is therefore unpaired.
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            out += c;
            out += text[++i];
            continue;
        }
        if (c.isSurrogate())
            continue;
        // Each `continue` here moves on to the next character of the loop. Only the default case
        // leaves the switch and reaches the control character test, which is why tab and line ends
        // survive it.
        switch (u) {
        case u'"':
            out += u"&quot;"_s;
            continue;
        case u'&':
            out += u"&amp;"_s;
            continue;
        case u'<':
            out += u"&lt;"_s;
            continue;
        case u'>':
            out += u"&gt;"_s;
            continue;
        case u'\t':
        case u'\n':
        case u'\r':
            out += c;
            continue;
        default:
            break;
        }
        if (u < 0x20 || u == 0xFFFE || u == 0xFFFF)
            continue;
        out += c;
    }
    return out;
}

QString runProperties(const RunFormat& format, const std::optional<QString>& style)
{
    QString children;
    if (style)
        children += u"<w:rStyle w:val=\""_s + *style + u"\"/>"_s;
    if (format.code)
        children += u"<w:rFonts w:ascii=\"Courier New\" w:hAnsi=\"Courier New\" w:cs=\"Courier New\"/>"_s;
    if (format.bold)
        children += u"<w:b/>"_s;
    if (format.italic)
        children += u"<w:i/>"_s;
    if (format.strikethrough)
        children += u"<w:strike/>"_s;
    // Code sets both font and size, but in two places, because bold, italic and strike stand
    // between them in the schema's order. w:sz counts half points, so 20 is 10 points.
    if (format.code)
        children += u"<w:sz w:val=\"20\"/>"_s;
    if (format.underline)
        children += u"<w:u w:val=\"single\"/>"_s;
    if (children.isEmpty())
        return {};
    return u"<w:rPr>"_s + children + u"</w:rPr>"_s;
}

QString ParagraphProperties::xml() const
{
    QString children;
    if (style)
        children += u"<w:pStyle w:val=\""_s + *style + u"\"/>"_s;
    if (keepsWithNext)
        children += u"<w:keepNext/>"_s;
    if (numbering)
        children += QStringLiteral("<w:numPr><w:ilvl w:val=\"%1\"/><w:numId w:val=\"%2\"/></w:numPr>")
                        .arg(numbering->level)
                        .arg(numbering->id);
    if (suppressesLineNumbers)
        children += u"<w:suppressLineNumbers/>"_s;
    // The border width counts eighths of a point, so 6 draws a line of 0.75 points.
    if (hasBottomRule)
        children += u"<w:pBdr><w:bottom w:val=\"single\" w:sz=\"6\" w:space=\"1\" w:color=\"auto\"/></w:pBdr>"_s;
    if (leftIndent)
        children += QStringLiteral("<w:ind w:left=\"%1\"/>").arg(*leftIndent);
    if (alignment)
        children += u"<w:jc w:val=\""_s + *alignment + u"\"/>"_s;
    if (children.isEmpty())
        return {};
    return u"<w:pPr>"_s + children + u"</w:pPr>"_s;
}

QString textRun(QStringView text, const RunFormat& format, const std::optional<QString>& style)
{
    if (text.isEmpty())
        return {};
    QString content;
    QString pending;
    // Walking by grapheme cluster keeps CR LF together, so it gives one break and not two.
    // "a\tb\r\nc" becomes text a, w:tab, text b, w:br, text c. A lone carriage return matches
    // neither case and stays in the text.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.constData(), text.size());
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = finder.toNextBoundary();
        // If the finder reports no further boundary, the rest is taken as one cluster, so the loop
        // moves forward on each pass and ends.
        if (end < 0 || end <= start)
            end = text.size();
        const QStringView cluster = text.mid(start, end - start);
        if (cluster == u"\t"_s) {
            appendPendingText(pending, content);
            content += u"<w:tab/>"_s;
        } else if (cluster == u"\n"_s || cluster == u"\r\n"_s) {
            appendPendingText(pending, content);
            content += u"<w:br/>"_s;
        } else {
            pending += cluster;
        }
        start = end;
    }
    appendPendingText(pending, content);
    return u"<w:r>"_s + runProperties(format, style) + content + u"</w:r>"_s;
}

// The shared id is what pairs the start with the end, so it must be unique in the document.
// `content` is finished XML and goes in unescaped, while the name is escaped.
QString bookmark(int id, const QString& name, const QString& content)
{
    return QStringLiteral("<w:bookmarkStart w:id=\"%1\" w:name=\"%2\"/>").arg(id).arg(escape(name)) + content
        + QStringLiteral("<w:bookmarkEnd w:id=\"%1\"/>").arg(id);
}

// The runs are begin, instruction, separator, stored result and end, all with the same formatting.
// An empty `display` gives no result run, which leaves four.
QString field(
    const QString& instruction, const QString& display, const RunFormat& format, const std::optional<QString>& style)
{
    const QString r = runProperties(format, style);
    return u"<w:r>"_s + r + u"<w:fldChar w:fldCharType=\"begin\"/></w:r>"_s + u"<w:r>"_s + r
        + u"<w:instrText xml:space=\"preserve\"> "_s + escape(instruction) + u" </w:instrText></w:r>"_s + u"<w:r>"_s + r
        + u"<w:fldChar w:fldCharType=\"separate\"/></w:r>"_s + textRun(display, format, style) + u"<w:r>"_s + r
        + u"<w:fldChar w:fldCharType=\"end\"/></w:r>"_s;
}

// The mapping isn't one to one: "é" and "-" both become "_", so different names can end up alike.
QString bookmarkCharacter(char32_t scalar)
{
    if (scalar < 0x80
        && ((scalar >= U'a' && scalar <= U'z') || (scalar >= U'A' && scalar <= U'Z')
            || (scalar >= U'0' && scalar <= U'9')))
        return QString(QChar(char16_t(scalar)));
    return QStringLiteral("_");
}

QString bodyNamespaces()
{
    return QString(u" xmlns:w=\""_s) + nsW + u"\" xmlns:r=\""_s + nsR + u"\" xmlns:wp=\""_s + nsWP + u"\" xmlns:a=\""_s
        + nsA + u"\" xmlns:pic=\""_s + nsPic + u"\""_s;
}

} // namespace lumivarka::docx::WordML

#include "model/ComputeLanguage.h"
#include "model/MarkdownEscaping.h"
#include "model/ValueDisplay.h"
#include "richtext/TextAttributes.h"
#include "richtext/internal/Writer.h"

#include <QChar>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka::internal {

char32_t scalarAt(QStringView text, qsizetype index)
{
    const QChar c = text[index];
    if (c.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate())
        return QChar::surrogateToUcs4(c, text[index + 1]);
    return c.unicode();
}

char32_t scalarBefore(QStringView text, qsizetype end)
{
    const QChar c = text[end - 1];
    if (c.isLowSurrogate() && end >= 2 && text[end - 2].isHighSurrogate())
        return QChar::surrogateToUcs4(text[end - 2], c);
    return c.unicode();
}

namespace {

bool isLineBreakCharacter(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator
        || c == QChar(0x0085);
}

// Emphasis markers pair only when the characters just inside them are not
// white space: a core that begins or ends with white space other than blanks
// and tabs (which stay outside the markers) writes that character as an
// entity.
QString guardedCore(const QString& core)
{
    return guardedLeading(guardedTrailing(core));
}

} // namespace

bool isMarkdownWhitespace(char32_t c)
{
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r' || c == 0x0B)
        return true;
    return QChar::category(c) == QChar::Separator_Space;
}

bool isMarkdownPunctuation(char32_t c)
{
    if (c < 0x80) {
        return (c >= u'!' && c <= u'/') || (c >= u':' && c <= u'@') || (c >= u'[' && c <= u'`')
            || (c >= u'{' && c <= u'~');
    }
    switch (QChar::category(c)) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
        return true;
    default:
        return false;
    }
}

qsizetype longestBacktickRun(QStringView text)
{
    qsizetype longest = 0;
    qsizetype run = 0;
    for (const QChar c : text) {
        run = c == u'`' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

QString codeSpan(QStringView text)
{
    const QString fence(longestBacktickRun(text) + 1, u'`');
    // The parser takes one blank off each end of a span that begins and ends
    // with one (and is not all blanks); a blank added on each side keeps them.
    bool allBlanks = true;
    for (const QChar c : text)
        allBlanks = allBlanks && c == u' ';
    const bool pad
        = text.contains(u'`') || (!allBlanks && text.startsWith(u' ') && text.endsWith(u' ') && !text.isEmpty());
    const QString inner = pad ? u' ' + text.toString() + u' ' : text.toString();
    return fence + inner + fence;
}

WrittenPiece styledMarkdown(QStringView text, InlineStyle style, const TextContext& context)
{
    WrittenPiece piece;
    if (text.isEmpty())
        return piece;
    const bool bold = style.contains(InlineStyle::bold());
    const bool italic = style.contains(InlineStyle::italic());
    if (style.contains(InlineStyle::code())) {
        // Bold or italic code keeps its markers, so that the style reads back.
        piece.markdown = codeSpan(text);
        if (bold || italic) {
            piece.markdown = emphasisOpening(style) + piece.markdown + emphasisClosing(style);
            piece.opensEmphasis = true;
            piece.closesEmphasis = true;
            piece.innerFirst = U'`';
            piece.innerLast = U'`';
        }
    } else if (bold || italic) {
        qsizetype begin = 0;
        qsizetype end = text.size();
        while (begin < end && isBlankOrTab(text[begin]))
            ++begin;
        while (end > begin && isBlankOrTab(text[end - 1]))
            --end;
        if (begin == end) {
            piece.markdown = MarkdownEscaping::escaped(text, context);
            piece.plain = piece.markdown.size() == text.size(); // escaping only ever adds
        } else {
            const TextContext coreContext = begin == 0 ? context : TextContext{};
            const QString core = guardedCore(MarkdownEscaping::escaped(text.mid(begin, end - begin), coreContext));
            piece.markdown = text.first(begin).toString() + emphasisOpening(style) + core + emphasisClosing(style)
                + text.mid(end).toString();
            piece.opensEmphasis = begin == 0;
            piece.closesEmphasis = end == text.size();
            piece.innerFirst = scalarAt(core, 0);
            piece.innerLast = scalarBefore(core, core.size());
        }
    } else {
        piece.markdown = MarkdownEscaping::escaped(text, context);
        piece.plain = piece.markdown.size() == text.size();
    }
    if (style.contains(InlineStyle::underline())) {
        piece.markdown = u"<u>"_s + piece.markdown + u"</u>"_s;
        piece.plain = false;
        piece.opensEmphasis = false;
        piece.closesEmphasis = false;
    }
    return piece;
}

QString emphasisOpening(InlineStyle style)
{
    return QString(style.contains(InlineStyle::bold()) ? u"**"_s : QString())
        + (style.contains(InlineStyle::italic()) ? u"*"_s : QString());
}

QString emphasisClosing(InlineStyle style)
{
    return QString(style.contains(InlineStyle::italic()) ? u"*"_s : QString())
        + (style.contains(InlineStyle::bold()) ? u"**"_s : QString());
}

QString guardedLeading(const QString& markdown)
{
    if (markdown.isEmpty())
        return markdown;
    const char32_t first = scalarAt(markdown, 0);
    if (!isMarkdownWhitespace(first))
        return markdown;
    return MarkdownEscaping::numericEntity(first) + markdown.mid(first > 0xFFFF ? 2 : 1);
}

QString guardedTrailing(const QString& markdown)
{
    if (markdown.isEmpty())
        return markdown;
    const char32_t last = scalarBefore(markdown, markdown.size());
    if (!isMarkdownWhitespace(last))
        return markdown;
    return markdown.first(markdown.size() - (last > 0xFFFF ? 2 : 1)) + MarkdownEscaping::numericEntity(last);
}

QString inlineMathMarkdown(QStringView latex)
{
    // Between single dollars the LaTeX may hold neither a dollar sign nor a
    // line break, and must not be empty. Rewritten, in LaTeX of the same
    // meaning: a line break is a blank (a comment before it, which would now
    // swallow the rest, is left out); "\$" is \mathdollar; a bare "$" opens or
    // closes math inside text, as "\(" and "\)" do. Most formulas hold
    // none of these and are written as they stand.
    const bool plain = !latex.isEmpty() && std::none_of(latex.begin(), latex.end(), [](QChar c) {
        return c == u'$' || c == u'%' || isLineBreakCharacter(c);
    });
    if (plain) {
        // Written in place: a text of many formulas writes one each.
        QString written(latex.size() + 2, Qt::Uninitialized);
        QChar* out = written.data();
        out[0] = u'$';
        std::copy(latex.begin(), latex.end(), out + 1);
        out[latex.size() + 1] = u'$';
        return written;
    }
    QString out;
    out.reserve(latex.size() + 2);
    bool inComment = false;
    bool opening = true;
    for (qsizetype i = 0; i < latex.size(); ++i) {
        const QChar c = latex[i];
        if (isLineBreakCharacter(c)) {
            if (c == u'\r' && i + 1 < latex.size() && latex[i + 1] == u'\n')
                ++i;
            inComment = false;
            out += u' ';
            continue;
        }
        if (inComment)
            continue;
        qsizetype backslashes = 0;
        while (backslashes < out.size() && out[out.size() - 1 - backslashes] == u'\\')
            ++backslashes;
        const bool escaped = backslashes % 2 == 1;
        if (c == u'%' && !escaped) {
            // A comment that the line break ends; at the end of the LaTeX it
            // can stay.
            qsizetype next = i;
            while (next < latex.size() && !isLineBreakCharacter(latex[next]))
                ++next;
            if (next < latex.size()) {
                inComment = true;
                continue;
            }
        }
        if (c == u'$') {
            if (escaped) {
                out.chop(1);
                out += u"\\mathdollar"_s;
                if (i + 1 < latex.size() && latex[i + 1].isLetter())
                    out += u' ';
            } else {
                out += opening ? u"\\("_s : u"\\)"_s;
                opening = !opening;
            }
            continue;
        }
        out += c;
    }
    if (out.isEmpty())
        out = u"{}"_s;
    return u'$' + out + u'$';
}

QString inlineValueMarkdown(const QTextCharFormat& format)
{
    const std::optional<QString> languageRaw = stringAttribute(format, TextAttribute::paperValueLanguage);
    const ComputeLanguage language = (languageRaw ? enumFromRawValue<ComputeLanguage>(*languageRaw) : std::nullopt)
                                         .value_or(ComputeLanguage::python);
    const std::optional<QString> serializedFormat = stringAttribute(format, TextAttribute::paperValueFormat);
    const ValueDisplay display
        = serializedFormat ? ValueDisplay::fromSerialized(*serializedFormat).value_or(ValueDisplay{}) : ValueDisplay{};
    QString inner = u'{' + rawValue(language) + u"} "_s
        + stringAttribute(format, TextAttribute::paperValueExpression).value_or(QString());
    if (const std::optional<QString> serialized = display.serialized())
        inner += u" ::"_s + *serialized;
    return codeSpan(inner);
}

QString imageDestination(QStringView path)
{
    bool pointed = false;
    for (const QChar c : path) {
        if (c == u' ' || c == u'(' || c == u')' || c == u'<' || c == u'>' || c.unicode() < 0x20 || c.unicode() == 0x7F)
            pointed = true;
    }
    QString out;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            out += MarkdownEscaping::numericEntity(c.unicode());
            continue;
        }
        const bool escape = c == u'\\' || c == u'$' || c == u'`'
            || (c == u'&' && MarkdownEscaping::startsEntity(path, i)) || (pointed && (c == u'<' || c == u'>'));
        if (escape)
            out += u'\\';
        out += c;
    }
    return pointed ? u'<' + out + u'>' : out;
}

namespace {

bool isAsciiSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

// The end of the span at `index` that the reader hides from the parser
// before parsing (inline math, a citation or a cross-reference), or -1: the
// reader gives such a span back verbatim where it takes text verbatim, as in
// an image description, so it is written raw to read back the same (an
// apostrophe in "[@o'neil]" stays straight).
qsizetype hiddenSpanEnd(QStringView text, qsizetype index)
{
    qsizetype backslashes = 0;
    while (index - backslashes > 0 && text[index - backslashes - 1] == u'\\')
        ++backslashes;
    const QChar c = text[index];
    if (c == u'$' && backslashes == 0) {
        qsizetype j = index + 1;
        while (j < text.size() && text[j] != u'$' && text[j] != u'\n')
            ++j;
        return j < text.size() && text[j] == u'$' && j > index + 1 ? j + 1 : -1;
    }
    if (c == u'[' && backslashes % 2 == 0 && index + 2 < text.size()
        && (text[index + 1] == u'@' || text[index + 1] == u'#')) {
        qsizetype j = index + 2;
        while (j < text.size() && text[j] != u']' && !isAsciiSpace(text[j]) && text[j] != u'\\')
            ++j;
        if (j == index + 2 || j >= text.size() || text[j] != u']')
            return -1;
        return j + 1 < text.size() && text[j + 1] == u'(' ? -1 : j + 1;
    }
    return -1;
}

} // namespace

QString imageMarkdown(QStringView alt, QStringView path)
{
    TextContext context;
    context.lineBreaksAsEntities = true;
    // "![#" or "![@" would open a cross-reference or citation with the
    // image's own bracket.
    TextContext first = context;
    first.escapedLeading = u"#@"_s;
    QString escaped;
    qsizetype copied = 0;
    for (qsizetype i = 0; i < alt.size(); ++i) {
        const qsizetype end = hiddenSpanEnd(alt, i);
        if (end < 0)
            continue;
        escaped += MarkdownEscaping::escaped(alt.mid(copied, i - copied), copied == 0 ? first : context);
        escaped += alt.mid(i, end - i);
        copied = end;
        i = end - 1;
    }
    escaped += MarkdownEscaping::escaped(alt.mid(copied), copied == 0 ? first : context);
    return u"!["_s + escaped + u"]("_s + imageDestination(path) + u')';
}

namespace {

// "[" mark key "]", made in one allocation: written for every chip.
QString bracketed(QChar mark, QStringView key)
{
    QString written(key.size() + 3, Qt::Uninitialized);
    QChar* out = written.data();
    out[0] = u'[';
    out[1] = mark;
    std::copy(key.begin(), key.end(), out + 2);
    out[key.size() + 2] = u']';
    return written;
}

} // namespace

WrittenPiece inlineElementMarkdown(const Piece& piece)
{
    WrittenPiece written;
    if (piece.run == nullptr)
        return written;
    const QTextCharFormat& format = piece.run->format;
    switch (piece.kind) {
    case PieceKind::inlineMath:
        written.markdown
            = inlineMathMarkdown(stringAttribute(format, TextAttribute::paperMathLatex).value_or(QString()));
        break;
    case PieceKind::picture:
        written.markdown = imageMarkdown(stringAttribute(format, TextAttribute::paperImageAlt).value_or(QString()),
            stringAttribute(format, TextAttribute::paperImagePath).value_or(QString()));
        break;
    case PieceKind::crossReference:
        written.markdown
            = bracketed(u'#', stringAttribute(format, TextAttribute::paperReferenceID).value_or(QString()));
        break;
    case PieceKind::citation:
        written.markdown
            = bracketed(u'@', stringAttribute(format, TextAttribute::paperCitationKey).value_or(QString()));
        break;
    case PieceKind::value:
        written.markdown = inlineValueMarkdown(format);
        break;
    default:
        break;
    }
    written.shielded = piece.kind == PieceKind::inlineMath || piece.kind == PieceKind::crossReference
        || piece.kind == PieceKind::citation;
    return written;
}

} // namespace lumivarka::internal

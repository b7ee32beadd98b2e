#include "manuscript/ProtectedSpans.h"

#include <QByteArray>
#include <QHash>
#include <QLatin1StringView>
#include <QList>

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

namespace lumivarka::internal {

namespace {

// The pre-pass works alike on UTF-16 and on UTF-8: everything it looks for is
// ASCII, and no byte of a multi-byte UTF-8 sequence is.
template <typename Char>
using Text = std::basic_string_view<Char>;

struct Range {
    qsizetype start = 0;
    qsizetype end = 0;
};

template <typename Char>
qsizetype size(Text<Char> text)
{
    return static_cast<qsizetype>(text.size());
}

template <typename Char>
Text<Char> mid(Text<Char> text, qsizetype from, qsizetype length)
{
    return text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(length));
}

template <typename Char>
Text<Char> mid(Text<Char> text, qsizetype from)
{
    return text.substr(static_cast<std::size_t>(from));
}

// The next `c` at or after `from` before `end`, or -1.
qsizetype indexOf(Text<char16_t> text, char16_t c, qsizetype from, qsizetype end)
{
    return QStringView(text.data(), end).indexOf(QChar(c), from);
}

qsizetype indexOf(Text<char> text, char c, qsizetype from, qsizetype end)
{
    if (from >= end)
        return -1;
    const void* found = std::memchr(text.data() + from, c, static_cast<std::size_t>(end - from));
    return found == nullptr ? -1 : static_cast<const char*>(found) - text.data();
}

template <typename Char>
bool isSpaceOrTab(Char c)
{
    return c == ' ' || c == '\t';
}

template <typename Char>
bool isAsciiWhitespace(Char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

template <typename Char>
bool isAsciiDigit(Char c)
{
    return c >= '0' && c <= '9';
}

template <typename Char>
bool isBlankLine(Text<Char> line)
{
    for (const Char c : line) {
        if (!isSpaceOrTab(c) && c != '\r')
            return false;
    }
    return true;
}

template <typename Char>
qsizetype runLength(Text<Char> text, qsizetype index, Char c)
{
    qsizetype end = index;
    while (end < size(text) && text[end] == c)
        ++end;
    return end - index;
}

// Where a line's content starts once block quote markers and one list marker
// are stepped over. The reader needs only to know fence lines, not the exact
// block structure, so this is generous.
template <typename Char>
qsizetype contentStart(Text<Char> line)
{
    const qsizetype length = size(line);
    qsizetype i = 0;
    for (;;) {
        while (i < length && isSpaceOrTab(line[i]))
            ++i;
        if (i < length && line[i] == '>') {
            ++i;
            continue;
        }
        break;
    }
    if (i < length && (line[i] == '-' || line[i] == '+' || line[i] == '*') && i + 1 < length
        && isSpaceOrTab(line[i + 1])) {
        i += 1;
    } else {
        qsizetype digits = 0;
        while (i + digits < length && digits < 10 && isAsciiDigit(line[i + digits]))
            ++digits;
        if (digits > 0 && digits <= 9 && i + digits + 1 < length && (line[i + digits] == '.' || line[i + digits] == ')')
            && isSpaceOrTab(line[i + digits + 1]))
            i += digits + 1;
    }
    while (i < length && isSpaceOrTab(line[i]))
        ++i;
    return i;
}

template <typename Char>
bool escaped(Text<Char> text, qsizetype index)
{
    qsizetype backslashes = 0;
    while (index - backslashes - 1 >= 0 && text[index - backslashes - 1] == '\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// Code spans inside one run of text lines (no blank line, no fence): a
// backtick run that is not escaped, up to the next backtick run of the same
// length. Backslashes inside a span are literal, so any run can close one.
// The runs of each length are listed once, so that finding a closer is a
// lookup: text full of unmatched runs of many lengths ("`", "``", "```", ...)
// costs no more than its length.
template <typename Char>
void findCodeSpans(Text<Char> text, qsizetype start, qsizetype end, QList<Range>& spans)
{
    const Text<Char> chunk = text.substr(0, static_cast<std::size_t>(end));
    const Char backtick = '`';
    struct Run {
        qsizetype start = 0;
        qsizetype length = 0;
    };
    QList<Run> runs;
    for (qsizetype i = indexOf(chunk, backtick, start, end); i >= 0;) {
        const qsizetype length = runLength(chunk, i, backtick);
        runs.append(Run{i, length});
        i = indexOf(chunk, backtick, i + length, end);
    }
    if (runs.size() < 2)
        return;
    // Run indices by length, in text order.
    QHash<qsizetype, QList<qsizetype>> byLength;
    for (qsizetype k = 0; k < runs.size(); ++k)
        byLength[runs[k].length].append(k);
    const auto closerAfter = [&](qsizetype runIndex, qsizetype length) -> qsizetype {
        const auto found = byLength.constFind(length);
        if (found == byLength.constEnd())
            return -1;
        const QList<qsizetype>& list = *found;
        const auto next = std::upper_bound(list.cbegin(), list.cend(), runIndex);
        return next == list.cend() ? -1 : *next;
    };
    qsizetype k = 0;
    while (k < runs.size()) {
        qsizetype opening = runs[k].start;
        qsizetype length = runs[k].length;
        if (escaped(chunk, opening)) {
            // An escaped backtick is a literal one; the rest of its run may
            // still open a span.
            ++opening;
            --length;
        }
        const qsizetype closer = length > 0 ? closerAfter(k, length) : -1;
        if (closer < 0) {
            ++k;
            continue;
        }
        spans.append(Range{opening, runs[closer].start + runs[closer].length});
        k = closer + 1;
    }
}

// The code of the text: fenced code blocks (fence lines included) and inline
// code spans, in order.
template <typename Char>
QList<Range> codeRanges(Text<Char> text)
{
    QList<Range> ranges;
    qsizetype chunkStart = -1; // start of the current run of text lines
    Char fenceCharacter = 0;
    qsizetype fenceLength = 0;
    qsizetype lineStart = 0;
    const qsizetype length = size(text);
    const auto closeChunk = [&](qsizetype end) {
        if (chunkStart >= 0)
            findCodeSpans(text, chunkStart, end, ranges);
        chunkStart = -1;
    };
    while (lineStart <= length) {
        qsizetype lineEnd = indexOf(text, Char('\n'), lineStart, length);
        if (lineEnd < 0)
            lineEnd = length;
        const Text<Char> line = mid(text, lineStart, lineEnd - lineStart);
        const qsizetype content = contentStart(line);
        const Text<Char> rest = mid(line, content);
        if (fenceLength > 0) {
            const qsizetype closing = runLength(rest, 0, fenceCharacter);
            bool onlySpaces = true;
            for (const Char c : mid(rest, closing))
                onlySpaces = onlySpaces && (isSpaceOrTab(c) || c == '\r');
            if (closing >= fenceLength && onlySpaces)
                fenceLength = 0;
            ranges.append(Range{lineStart, lineEnd});
        } else {
            const Char first = rest.empty() ? Char(0) : rest[0];
            const qsizetype fence = (first == '`' || first == '~') ? runLength(rest, 0, first) : 0;
            const bool opensFence
                = fence >= 3 && (first == '~' || mid(rest, fence).find(Char('`')) == Text<Char>::npos);
            if (opensFence) {
                closeChunk(lineStart);
                fenceCharacter = first;
                fenceLength = fence;
                ranges.append(Range{lineStart, lineEnd});
            } else if (isBlankLine(rest)) {
                closeChunk(lineStart);
            } else if (chunkStart < 0) {
                chunkStart = lineStart;
            }
        }
        lineStart = lineEnd + 1;
    }
    closeChunk(length);
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    return ranges;
}

template <typename Char>
bool startsLine(Text<Char> text, qsizetype index)
{
    qsizetype i = index;
    int spaces = 0;
    while (i > 0 && text[i - 1] == ' ' && spaces < 4) {
        --i;
        ++spaces;
    }
    return spaces <= 3 && (i == 0 || text[i - 1] == '\n');
}

// The end of a citation or cross-reference starting at `index` ("[@" or
// "[#"), or -1 when there is none to protect there.
template <typename Char>
qsizetype referenceEnd(Text<Char> text, qsizetype index, qsizetype limit)
{
    if (index + 2 >= limit || text[index] != '[' || (text[index + 1] != '@' && text[index + 1] != '#'))
        return -1;
    qsizetype i = index + 2;
    while (i < limit && text[i] != ']' && !isAsciiWhitespace(text[i])) {
        if (text[i] == '\\')
            return -1;
        ++i;
    }
    if (i == index + 2 || i >= limit || text[i] != ']')
        return -1;
    if (escaped(text, index))
        return -1;
    const qsizetype end = i + 1;
    if (end < size(text) && text[end] == '(')
        return -1;
    // "[#1234][]" and "[#1234][label]": a reference link of other tools.
    if (end + 1 < size(text) && text[end] == '[' && text[end + 1] != '@' && text[end + 1] != '#')
        return -1;
    if (end < size(text) && text[end] == ':' && startsLine(text, index))
        return -1;
    return end;
}

constexpr char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Standard base64 with padding, appended.
void appendBase64(QByteArray& out, const char* data, qsizetype length)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned>(static_cast<unsigned char>(data[i])); };
    qsizetype i = 0;
    for (; i + 3 <= length; i += 3) {
        const unsigned triple = (byte(i) << 16) | (byte(i + 1) << 8) | byte(i + 2);
        out += base64Alphabet[(triple >> 18) & 63];
        out += base64Alphabet[(triple >> 12) & 63];
        out += base64Alphabet[(triple >> 6) & 63];
        out += base64Alphabet[triple & 63];
    }
    if (i < length) {
        const unsigned triple = (byte(i) << 16) | (i + 1 < length ? byte(i + 1) << 8 : 0u);
        out += base64Alphabet[(triple >> 18) & 63];
        out += base64Alphabet[(triple >> 12) & 63];
        out += i + 1 < length ? base64Alphabet[(triple >> 6) & 63] : '=';
        out += '=';
    }
}

// The character references of the payload marks, as the parser decodes them.
constexpr char openReference[] = "&#xFFF9;";
constexpr char closeReference[] = "&#xFFFA;";

// How each mark of a payload is written: as the character, or as its
// character reference (see isFlankingDelimiter).
struct PayloadMarks {
    bool openAsReference = false;
    bool closeAsReference = false;
};

// A payload in UTF-16: the text's UTF-8 bytes in base64.
void appendPayload(QString& out, char16_t prefix, Text<char16_t> text, PayloadMarks marks)
{
    if (marks.openAsReference)
        out += QLatin1StringView(openReference);
    else
        out += QChar(payloadOpen);
    if (prefix != 0)
        out += QChar(prefix);
    out += QLatin1StringView(QStringView(text.data(), size(text)).toUtf8().toBase64());
    if (marks.closeAsReference)
        out += QLatin1StringView(closeReference);
    else
        out += QChar(payloadClose);
}

// The same in UTF-8, where the text already is its bytes.
void appendPayload(QByteArray& out, char prefix, Text<char> text, PayloadMarks marks)
{
    out += marks.openAsReference ? openReference : "\xEF\xBF\xB9"; // payloadOpen
    if (prefix != 0)
        out += prefix;
    appendBase64(out, text.data(), size(text));
    out += marks.closeAsReference ? closeReference : "\xEF\xBF\xBA"; // payloadClose
}

void appendText(QString& out, Text<char16_t> text)
{
    out.append(QStringView(text.data(), size(text)));
}

void appendText(QByteArray& out, Text<char> text)
{
    out.append(text.data(), size(text));
}

// Whether a delimiter run of emphasis, strikethrough or smart quotes touches
// a payload mark through this character. The parser decides whether such a
// run opens or closes from the character beside it, which in the manuscript
// is "[", "]" or "$", all punctuation; the payload marks are not, so beside
// such a run the mark is written as its character reference instead, whose
// "&" and ";" are punctuation as the bracket or dollar was, and which the
// parser decodes back to the mark in text.
template <typename Char>
bool isFlankingDelimiter(Char c)
{
    return c == '*' || c == '_' || c == '~' || c == '\'' || c == '"';
}

template <typename Char>
bool touchesDelimiterBefore(Text<Char> text, qsizetype index)
{
    return index > 0 && isFlankingDelimiter(text[index - 1]);
}

template <typename Char>
bool touchesDelimiterAfter(Text<Char> text, qsizetype end)
{
    return end < size(text) && isFlankingDelimiter(text[end]);
}

// A line's block quote markers and where its content starts after them and
// after its indentation.
struct LinePrefix {
    int quotes = 0;
    qsizetype content = 0;
};

template <typename Char>
LinePrefix linePrefix(Text<Char> line)
{
    LinePrefix prefix;
    qsizetype i = 0;
    for (;;) {
        while (i < size(line) && isSpaceOrTab(line[i]))
            ++i;
        if (i < size(line) && line[i] == '>') {
            ++i;
            ++prefix.quotes;
            continue;
        }
        prefix.content = i;
        return prefix;
    }
}

template <typename Char>
bool consistsOf(Text<Char> text, const char* characters, char required)
{
    bool sawRequired = false;
    for (const Char c : text) {
        if (c == required)
            sawRequired = true;
        else if (c == 0 || static_cast<std::make_unsigned_t<Char>>(c) > 0x7F
            || std::strchr(characters, static_cast<char>(c)) == nullptr)
            return false;
    }
    return sawRequired;
}

// The list marker that opens `text`, as its length, or 0.
template <typename Char>
qsizetype listMarkerLength(Text<Char> text)
{
    const qsizetype length = size(text);
    const auto endsMarker = [&](qsizetype at) { return at >= length || isSpaceOrTab(text[at]) || text[at] == '\r'; };
    if (length > 0 && (text[0] == '-' || text[0] == '+' || text[0] == '*') && endsMarker(1))
        return 1;
    qsizetype digits = 0;
    while (digits < length && digits < 10 && isAsciiDigit(text[digits]))
        ++digits;
    if (digits > 0 && digits <= 9 && digits < length && (text[digits] == '.' || text[digits] == ')')
        && endsMarker(digits + 1))
        return digits + 1;
    return 0;
}

template <typename Char>
bool isDelimiterRow(Text<Char> rest)
{
    return consistsOf(rest, "|-: \t\r", '-') && rest.find(Char('|')) != Text<Char>::npos;
}

// Whether a line's content (after its quote markers and indentation) may
// begin a block that ends a paragraph, or turn the line before into a
// heading or a table header: more than CommonMark's list, so that a formula
// never joins two blocks.
template <typename Char>
bool mayStartBlock(Text<Char> rest)
{
    if (rest.empty())
        return false;
    const Char first = rest[0];
    if (first == '#' || first == '<' || first == '|' || listMarkerLength(rest) > 0)
        return true;
    if ((first == '`' || first == '~') && runLength(rest, 0, first) >= 3)
        return true;
    // Thematic breaks, setext underlines and table delimiter rows.
    const bool rule = first == '-' || first == '_' || first == '*' || first == '=';
    return (rule && consistsOf(rest, "-_*= \t\r", static_cast<char>(first))) || isDelimiterRow(rest);
}

// The line feeds inside paragraphs, where inline math may go on on the next
// line: the line before is paragraph text, and the line after continues it
// (not blank, the same block quote depth, nothing that could begin a block).
// Tables, raw HTML blocks, headings and indented code are not paragraphs.
// Worked out on the first formula that reaches a line feed, in one pass.
template <typename Char>
class SoftBreaks {
public:
    explicit SoftBreaks(Text<Char> text)
        : m_text(text)
    {
    }

    // Where the continued line's content starts when the line feed at
    // `lineFeed` may be crossed, else -1.
    qsizetype continuationAfter(qsizetype lineFeed)
    {
        if (!m_found)
            find();
        const auto found = std::lower_bound(m_breaks.cbegin(), m_breaks.cend(), lineFeed,
            [](const Range& crossing, qsizetype at) { return crossing.start < at; });
        return found != m_breaks.cend() && found->start == lineFeed ? found->end : -1;
    }

private:
    void find()
    {
        m_found = true;
        bool paragraph = false; // the line before is paragraph text
        bool table = false;
        bool html = false;
        int quotes = 0;
        qsizetype previousLineFeed = -1;
        qsizetype lineStart = 0;
        const qsizetype length = size(m_text);
        while (lineStart <= length) {
            qsizetype lineEnd = indexOf(m_text, Char('\n'), lineStart, length);
            if (lineEnd < 0)
                lineEnd = length;
            const Text<Char> line = mid(m_text, lineStart, lineEnd - lineStart);
            const LinePrefix prefix = linePrefix(line);
            const Text<Char> rest = mid(line, prefix.content);
            if (isBlankLine(rest)) {
                paragraph = table = html = false;
            } else if (paragraph && prefix.quotes == quotes && !mayStartBlock(rest)) {
                m_breaks.append(Range{previousLineFeed, lineStart + prefix.content});
            } else {
                paragraph = startsParagraph(line, prefix, paragraph, table, html);
            }
            quotes = prefix.quotes;
            previousLineFeed = lineEnd;
            lineStart = lineEnd + 1;
        }
    }

    // Whether a line that continues no paragraph begins one; keeps track of
    // the tables and raw HTML blocks it begins or lies in.
    static bool startsParagraph(Text<Char> line, LinePrefix prefix, bool afterParagraph, bool& table, bool& html)
    {
        const Text<Char> rest = mid(line, prefix.content);
        if (html)
            return false;
        if (rest[0] == '<') {
            html = true;
            return false;
        }
        if (isDelimiterRow(rest)) {
            table = table || afterParagraph;
            return false;
        }
        if (const qsizetype marker = listMarkerLength(rest); marker > 0) {
            qsizetype content = marker;
            while (content < size(rest) && isSpaceOrTab(rest[content]))
                ++content;
            const Text<Char> item = mid(rest, content);
            return !isBlankLine(item) && item[0] != '>' && !mayStartBlock(item);
        }
        if (table || mayStartBlock(rest))
            return false;
        // Indented code, which cannot follow paragraph text but can begin
        // after anything else.
        qsizetype indentation = 0;
        for (qsizetype i = prefix.content; i > 0 && isSpaceOrTab(line[i - 1]); --i)
            ++indentation;
        if (prefix.quotes > 0 && indentation > 0)
            --indentation;
        return indentation < 4;
    }

    Text<Char> m_text;
    bool m_found = false;
    QList<Range> m_breaks; // line feed, content start of the line after
};

// The LaTeX of a formula whose text goes on over line feeds: each line's
// part joined by a blank, without the quote markers and indentation the
// continued lines begin with (or a carriage return before a line feed). A
// blank, not a line feed, as the writer puts one for a line break in LaTeX.
template <typename Char>
std::basic_string<Char> joinedLines(Text<Char> text, qsizetype from, qsizetype to, SoftBreaks<Char>& breaks)
{
    std::basic_string<Char> latex;
    qsizetype i = from;
    while (i < to) {
        qsizetype lineFeed = indexOf(text, Char('\n'), i, to);
        if (lineFeed < 0)
            lineFeed = to;
        qsizetype lineEnd = lineFeed;
        if (lineFeed < to && lineEnd > i && text[lineEnd - 1] == '\r')
            --lineEnd;
        latex.append(text.data() + i, static_cast<std::size_t>(lineEnd - i));
        if (lineFeed >= to)
            break;
        latex.push_back(Char(' '));
        i = breaks.continuationAfter(lineFeed);
    }
    return latex;
}

// Protects one stretch of text outside code.
template <typename Char, typename Out>
void protectSegment(Text<Char> text, qsizetype start, qsizetype end, SoftBreaks<Char>& breaks, Out& out)
{
    // The next "[" and "$" at or after i, found by the fast character search.
    qsizetype nextBracket = -2;
    qsizetype nextDollar = -2;
    const auto next = [&](qsizetype& cached, Char c, qsizetype from) {
        if (cached != -1 && cached < from)
            cached = indexOf(text, c, from, end);
        return cached < 0 ? end : cached;
    };
    qsizetype i = start;
    qsizetype copied = start;
    while (i < end) {
        i = std::min(next(nextBracket, Char('['), i), next(nextDollar, Char('$'), i));
        if (i >= end)
            break;
        if (text[i] == '[') {
            const qsizetype referenceStop = referenceEnd(text, i, end);
            if (referenceStop > 0) {
                appendText(out, mid(text, copied, i - copied));
                appendPayload(out, text[i + 1], mid(text, i + 2, referenceStop - i - 3),
                    PayloadMarks{touchesDelimiterBefore(text, i), touchesDelimiterAfter(text, referenceStop)});
                i = referenceStop;
                copied = i;
                continue;
            }
        } else if (!escaped(text, i)) {
            // "\\$" is a backslash and an unescaped dollar: only an odd run
            // of backslashes escapes it.
            // A formula may go on over the line feeds of its paragraph.
            qsizetype j = i + 1;
            bool overLines = false;
            for (;;) {
                while (j < end && text[j] != '$' && text[j] != '\n')
                    ++j;
                if (j >= end || text[j] != '\n')
                    break;
                const qsizetype continued = breaks.continuationAfter(j);
                if (continued < 0 || continued >= end)
                    break;
                overLines = true;
                j = continued;
            }
            if (j < end && text[j] == '$' && j > i + 1) {
                appendText(out, mid(text, copied, i - copied));
                const PayloadMarks marks{touchesDelimiterBefore(text, i), touchesDelimiterAfter(text, j + 1)};
                if (overLines) {
                    const std::basic_string<Char> latex = joinedLines(text, i + 1, j, breaks);
                    appendPayload(out, Char(0), Text<Char>(latex), marks);
                } else {
                    appendPayload(out, Char(0), mid(text, i + 1, j - i - 1), marks);
                }
                i = j + 1;
                copied = i;
                continue;
            }
        }
        ++i;
    }
    appendText(out, mid(text, copied, end - copied));
}

template <typename Char, typename Out>
void protect(Text<Char> text, Out& out)
{
    SoftBreaks<Char> breaks(text);
    qsizetype position = 0;
    for (const Range& code : codeRanges(text)) {
        if (code.start > position)
            protectSegment(text, position, code.start, breaks, out);
        appendText(out, mid(text, code.start, code.end - code.start));
        position = std::max(position, code.end);
    }
    if (position < size(text))
        protectSegment(text, position, size(text), breaks, out);
}

} // namespace

bool isPayloadBase64Character(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+' || u == u'/'
        || u == u'=';
}

QString protectInlineMath(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    protect(Text<char16_t>(text.utf16(), static_cast<std::size_t>(text.size())), out);
    return out;
}

QByteArray protectInlineMathUtf8(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    // Only a "[" or "$" can begin what is protected: a text with neither is
    // its own protected form, and a long one is not copied again.
    if (!utf8.contains('[') && !utf8.contains('$'))
        return utf8;
    QByteArray out;
    out.reserve(utf8.size() + utf8.size() / 8);
    protect(Text<char>(utf8.constData(), static_cast<std::size_t>(utf8.size())), out);
    return out;
}

std::expected<markdown::Document, markdown::ParseError> parseProtected(QStringView text, markdown::ParseOptions options)
{
    const QByteArray utf8 = protectInlineMathUtf8(text);
    return markdown::Document::parse(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), options);
}

QString decodePayload(QStringView base64)
{
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    return QString::fromUtf8(decoded.decoded);
}

namespace {

// The length of a payload mark at `index`, as the character or as its
// character reference (which raw HTML and indented code keep as written),
// or 0.
qsizetype markLength(QStringView text, qsizetype index, char16_t mark, QLatin1StringView reference)
{
    if (text[index] == QChar(mark))
        return 1;
    if (text[index] != u'&')
        return 0;
    return text.sliced(index).startsWith(reference) ? reference.size() : 0;
}

bool mayHoldPayload(QStringView text)
{
    return text.contains(QChar(payloadOpen)) || text.contains(QLatin1StringView(openReference));
}

} // namespace

QString restorePayloads(QString text)
{
    if (!mayHoldPayload(text))
        return text;
    return restorePayloads(QStringView(text));
}

QString restorePayloads(QStringView text)
{
    if (!mayHoldPayload(text))
        return text.toString();
    const QLatin1StringView openMark(openReference);
    const QLatin1StringView closeMark(closeReference);
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const qsizetype open = markLength(text, i, payloadOpen, openMark);
        if (open == 0) {
            ++i;
            continue;
        }
        qsizetype j = i + open;
        QChar prefix;
        if (j < text.size() && (text[j] == u'@' || text[j] == u'#'))
            prefix = text[j++];
        const qsizetype dataStart = j;
        while (j < text.size() && isPayloadBase64Character(text[j]))
            ++j;
        const qsizetype close = j < text.size() ? markLength(text, j, payloadClose, closeMark) : 0;
        if (close == 0) {
            ++i;
            continue;
        }
        out += text.mid(copied, i - copied);
        const QString decoded = decodePayload(text.mid(dataStart, j - dataStart));
        if (prefix.isNull())
            out += u'$' + decoded + u'$';
        else
            out += u'[' + QString(prefix) + decoded + u']';
        i = j + close;
        copied = i;
    }
    out += text.mid(copied);
    return out;
}

} // namespace lumivarka::internal

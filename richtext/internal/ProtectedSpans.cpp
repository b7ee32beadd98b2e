/*
 * Replaces inline formulas (`$x$`) and one-key references (`[@key]`, `[#key]`) in Markdown with
 * Base64 payloads between two marker characters, and turns such payloads back into their source
 * form. On the way in, the text is first split into code and the rest: code is copied unchanged,
 * since a dollar or bracket there is literal, and the stretches between are searched for formulas
 * and references. On the way back, the text is scanned for complete payloads and everything else
 * is copied as it stands. Offsets are positions in the whole text throughout, even where a helper
 * works on one stretch. The functions share no state beyond their arguments.
 */
#include "richtext/internal/ProtectedSpans.h"

#include <QByteArray>
#include <QList>

#include <algorithm>

namespace lumivarka::internal {

namespace {

// Half-open: `end` is the offset just after the last character.
struct Range {
    qsizetype start = 0;
    qsizetype end = 0;
};

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

bool isAsciiWhitespace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f' || c == u'\v';
}

bool isBlankLine(QStringView line)
{
    for (const QChar c : line) {
        // A carriage return counts as blank, so that an empty line ending in "\r\n" still ends a
        // run of text.
        if (!isSpaceOrTab(c) && c != u'\r')
            return false;
    }
    return true;
}

// Gives 0 when another character stands at `index` or the text ends there.
qsizetype runLength(QStringView text, qsizetype index, QChar c)
{
    qsizetype end = index;
    while (end < text.size() && text[end] == c)
        ++end;
    return end - index;
}

// Where a line's content starts once block quote markers and one list marker
// are stepped over. The reader needs only to know fence lines, not the exact
// block structure, so this is generous.
qsizetype contentStart(QStringView line)
{
    qsizetype i = 0;
    for (;;) {
        while (i < line.size() && isSpaceOrTab(line[i]))
            ++i;
        if (i < line.size() && line[i] == u'>') {
            ++i;
            continue;
        }
        break;
    }
    if (i < line.size() && (line[i] == u'-' || line[i] == u'+' || line[i] == u'*') && i + 1 < line.size()
        && isSpaceOrTab(line[i + 1])) {
        i += 1;
    } else {
        // Counting goes on to ten digits so that a number too long for a list marker can be told
        // from one of nine. For "12. ```" digits is 2, i moves to 3 and the blanks after it bring
        // it to 4, where the fence starts. The check below 128 is needed because isDigit() also
        // accepts the digits of other scripts.
        qsizetype digits = 0;
        while (
            i + digits < line.size() && digits < 10 && line[i + digits].isDigit() && line[i + digits].unicode() < 128)
            ++digits;
        if (digits > 0 && digits <= 9 && i + digits + 1 < line.size()
            && (line[i + digits] == u'.' || line[i + digits] == u')') && isSpaceOrTab(line[i + digits + 1]))
            i += digits + 1;
    }
    while (i < line.size() && isSpaceOrTab(line[i]))
        ++i;
    return i;
}

// Code spans inside one run of text lines (no blank line, no fence): a
// backtick run that is not escaped, up to the next backtick run of the same
// length. Backslashes inside a span are literal.
bool escaped(QStringView text, qsizetype index);

void findCodeSpans(QStringView text, qsizetype start, qsizetype end, QList<Range>& spans)
{
    // Cut at the end but not at the start: searches stop at the chunk's border while the offsets
    // found stay valid in the whole text.
    const QStringView chunk = text.first(end);
    qsizetype i = chunk.indexOf(u'`', start);
    while (i >= 0 && i < end) {
        const qsizetype length = runLength(chunk, i, u'`');
        if (escaped(chunk, i)) {
            // An escaped backtick is a literal one; the rest of its run may
            // still open a span.
            i = chunk.indexOf(u'`', i + 1);
            continue;
        }
        qsizetype j = chunk.indexOf(u'`', i + length);
        bool closed = false;
        while (j >= 0) {
            const qsizetype closing = runLength(chunk, j, u'`');
            if (closing == length) {
                spans.append(Range{i, j + closing});
                i = chunk.indexOf(u'`', j + closing);
                closed = true;
                break;
            }
            j = chunk.indexOf(u'`', j + closing);
        }
        // A run that nothing closes is literal and is stepped over whole. In "``a`b`" the first
        // run has length 2 and meets only runs of length 1, so the search goes on at offset 3 and
        // finds the span from 3 to 6.
        if (!closed)
            i = chunk.indexOf(u'`', i + length);
    }
}

// The code of the text: fenced code blocks (fence lines included) and inline
// code spans, in order.
QList<Range> codeRanges(QStringView text)
{
    QList<Range> ranges;
    qsizetype chunkStart = -1; // start of the current run of text lines
    QChar fenceCharacter;
    qsizetype fenceLength = 0;
    qsizetype lineStart = 0;
    // Code spans are looked for only once a run of lines is complete, because a span may cross
    // line ends but not a blank line or a fence.
    const auto closeChunk = [&](qsizetype end) {
        if (chunkStart >= 0)
            findCodeSpans(text, chunkStart, end, ranges);
        chunkStart = -1;
    };
    while (lineStart <= text.size()) {
        qsizetype lineEnd = text.indexOf(u'\n', lineStart);
        if (lineEnd < 0)
            lineEnd = text.size();
        const QStringView line = text.mid(lineStart, lineEnd - lineStart);
        const qsizetype content = contentStart(line);
        const QStringView rest = line.mid(content);
        // A fence length above 0 means the line is inside a fenced block. A block that is never
        // closed therefore runs to the end of the text.
        if (fenceLength > 0) {
            const qsizetype closing = runLength(rest, 0, fenceCharacter);
            bool onlySpaces = true;
            for (const QChar c : rest.mid(closing))
                onlySpaces = onlySpaces && (isSpaceOrTab(c) || c == u'\r');
            // The closing run must be at least as long as the opening one: "```" does not close a
            // block opened with "````". The line is added to the ranges either way, so the closing
            // fence counts as code.
            if (closing >= fenceLength && onlySpaces)
                fenceLength = 0;
            ranges.append(Range{lineStart, lineEnd});
        } else {
            const QChar first = rest.isEmpty() ? QChar() : rest[0];
            const qsizetype fence = (first == u'`' || first == u'~') ? runLength(rest, 0, first) : 0;
            // After a backtick fence no further backtick may follow on the line; "```a```" is thus
            // left to the code span search. Tildes have no such limit.
            const bool opensFence = fence >= 3 && (first == u'~' || !rest.mid(fence).contains(u'`'));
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
    closeChunk(text.size());
    // protectInlineMath() walks the ranges once from front to back and relies on this order.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.start < b.start; });
    return ranges;
}

// Base64 leaves no dollar, bracket, backslash, backtick or line break in the payload. The prefix,
// `@` or `#`, is outside the Base64 alphabet, so restorePayloads() can tell it from the data; a
// formula has none: "x" becomes "eA==" between the markers.
void appendPayload(QString& out, QChar prefix, QStringView text)
{
    out += QChar(payloadOpen);
    if (!prefix.isNull())
        out += prefix;
    out += QString::fromLatin1(text.toUtf8().toBase64());
    out += QChar(payloadClose);
}

// Backslashes pair up from the left, so only an odd number escapes: one before the character does,
// two are a literal backslash.
bool escaped(QStringView text, qsizetype index)
{
    qsizetype backslashes = 0;
    while (index - backslashes - 1 >= 0 && text[index - backslashes - 1] == u'\\')
        ++backslashes;
    return backslashes % 2 == 1;
}

// Up to three spaces of indentation are allowed. The count runs to four only to recognise a deeper
// indentation, which gives false.
bool startsLine(QStringView text, qsizetype index)
{
    qsizetype i = index;
    int spaces = 0;
    while (i > 0 && text[i - 1] == u' ' && spaces < 4) {
        --i;
        ++spaces;
    }
    return spaces <= 3 && (i == 0 || text[i - 1] == u'\n');
}

// The end of a citation or cross-reference starting at `index` ("[@" or
// "[#"), or -1 when there is none to protect there.
qsizetype referenceEnd(QStringView text, qsizetype index, qsizetype limit)
{
    if (index + 2 >= limit || text[index] != u'[' || (text[index + 1] != u'@' && text[index + 1] != u'#'))
        return -1;
    qsizetype i = index + 2;
    while (i < limit && text[i] != u']' && !isAsciiWhitespace(text[i])) {
        if (text[i] == u'\\')
            return -1;
        ++i;
    }
    if (i == index + 2 || i >= limit || text[i] != u']')
        return -1;
    if (escaped(text, index))
        return -1;
    // The character after the bracket is looked up in the whole text, not up to `limit`. A "("
    // makes the bracket a link's text, and a ":" at the start of a line makes it a link reference
    // definition; both are left to the parser.
    const qsizetype end = i + 1;
    if (end < text.size() && text[end] == u'(')
        return -1;
    if (end < text.size() && text[end] == u':' && startsLine(text, index))
        return -1;
    return end;
}

// Protects one stretch of text outside code.
void protectSegment(QStringView text, qsizetype start, qsizetype end, QString& out)
{
    const QStringView segment = text.first(end);
    // The next "[" and "$" at or after i, found by the fast character search.
    qsizetype nextBracket = -2;
    // In both caches -2 means not searched yet and -1 that none is left. Keeping -1 spares
    // searching the rest of the stretch again at every step.
    qsizetype nextDollar = -2;
    const auto next = [&](qsizetype& cached, char16_t c, qsizetype from) {
        if (cached != -1 && cached < from)
            cached = segment.indexOf(QChar(c), from);
        return cached < 0 ? end : cached;
    };
    qsizetype i = start;
    // Where the text not yet written to `out` begins. Candidates that turn out to be nothing leave
    // it alone, so they go out with the ordinary text around them.
    qsizetype copied = start;
    while (i < end) {
        i = std::min(next(nextBracket, u'[', i), next(nextDollar, u'$', i));
        if (i >= end)
            break;
        if (text[i] == u'[') {
            const qsizetype referenceStop = referenceEnd(text, i, end);
            if (referenceStop > 0) {
                out += text.mid(copied, i - copied);
                // For "[@k]" at offset 0 the stop is 4, so one character from offset 2 is taken:
                // the key without its bracket, prefix and closing bracket.
                appendPayload(out, text[i + 1], text.mid(i + 2, referenceStop - i - 3));
                i = referenceStop;
                copied = i;
                continue;
            }
        } else if (i == 0 || text[i - 1] != u'\\') {
            qsizetype j = i + 1;
            while (j < end && text[j] != u'$' && text[j] != u'\n')
                ++j;
            // A formula must close on its own line and hold something. In "$$x$$" the first dollar
            // fails, the second pairs with the third, and the outer two stay beside the payload.
            if (j < end && text[j] == u'$' && j > i + 1) {
                out += text.mid(copied, i - copied);
                appendPayload(out, QChar(), text.mid(i + 1, j - i - 1));
                i = j + 1;
                copied = i;
                continue;
            }
        }
        ++i;
    }
    out += text.mid(copied, end - copied);
}

} // namespace

bool isPayloadBase64Character(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+' || u == u'/'
        || u == u'=';
}

// The line breaks between fence lines are not part of the code ranges; they pass through
// protectSegment() and come out unchanged.
QString protectInlineMath(QStringView text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype position = 0;
    for (const Range& code : codeRanges(text)) {
        if (code.start > position)
            protectSegment(text, position, code.start, out);
        out += text.mid(code.start, code.end - code.start);
        position = std::max(position, code.end);
    }
    if (position < text.size())
        protectSegment(text, position, text.size(), out);
    return out;
}

// Data that is not valid Base64 gives an empty string, as an empty payload does.
QString decodePayload(QStringView base64)
{
    const QByteArray::FromBase64Result decoded
        = QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    return QString::fromUtf8(decoded.decoded);
}

// The inverse of protectInlineMath() for the payloads it writes: one without a prefix gets its
// dollars back, one with a prefix its brackets.
QString restorePayloads(QStringView text)
{
    if (!text.contains(QChar(payloadOpen)))
        return text.toString();
    QString out;
    out.reserve(text.size());
    qsizetype copied = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        if (text[i] != QChar(payloadOpen)) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        QChar prefix;
        if (j < text.size() && (text[j] == u'@' || text[j] == u'#'))
            prefix = text[j++];
        const qsizetype dataStart = j;
        while (j < text.size() && isPayloadBase64Character(text[j]))
            ++j;
        // An opening marker without data running up to a closing marker is no payload. Only `i`
        // moves on, so the marker is later copied as ordinary text.
        if (j >= text.size() || text[j] != QChar(payloadClose)) {
            ++i;
            continue;
        }
        out += text.mid(copied, i - copied);
        const QString decoded = decodePayload(text.mid(dataStart, j - dataStart));
        if (prefix.isNull())
            out += u'$' + decoded + u'$';
        else
            out += u'[' + QString(prefix) + decoded + u']';
        i = j + 1;
        copied = i;
    }
    out += text.mid(copied);
    return out;
}

} // namespace lumivarka::internal

/*
 * Builds Markdown text piece by piece and, while m_recording is set, a parallel list of segments
 * tying stretches of it to ranges of the attributed text. The append methods, appendMarker and
 * appendLine grow both at the end; insert, replace and prefix edit the text and then repair the
 * list so that segments stay in text order without overlapping. lineSegments and segmentsOver turn
 * the list into results whose Markdown bounds count Unicode scalars, the first for the buffer's
 * own text, the second for another spelling of it. Until then bounds are UTF-16 offsets into
 * m_markdown. Text added while recording is off gets no segment.
 */
#include "platform/Unicode.h"
#include "richtext/internal/Writer.h"

#include <QVarLengthArray>

#include <algorithm>

namespace lumivarka::internal {

// A plain piece must hold one UTF-16 unit of Markdown for each unit of its attributed range, so
// length has to equal markdown.size(): insert, replace and segmentsOver cut plain segments by that
// arithmetic. Empty Markdown leaves no segment, even when length is not zero.
void LineBuffer::append(QStringView markdown, qsizetype location, qsizetype length, bool plain)
{
    if (markdown.isEmpty())
        return;
    if (m_recording) {
        const qsizetype lower = m_markdown.size();
        m_segments.append(Pending{location, length, lower, lower + markdown.size(), plain});
    }
    m_markdown += markdown;
}

void LineBuffer::append(const QString& markdown, qsizetype location, qsizetype length, bool plain)
{
    // Only a null buffer can take the string over whole, which shares its storage instead of
    // copying the characters. The segment then starts at 0.
    if (!m_markdown.isNull() || markdown.isEmpty()) {
        append(QStringView(markdown), location, length, plain);
        return;
    }
    if (m_recording)
        m_segments.append(Pending{location, length, 0, markdown.size(), plain});
    m_markdown = markdown;
}

// Gives the marker a zero-length attributed range: it sits at location but stands for no
// characters there.
void LineBuffer::appendMarker(QStringView markdown, qsizetype location)
{
    append(markdown, location, 0, false);
}

// Moves bounds in the Markdown only; attributed locations stay. Callers run it before adding new
// segments, whose bounds are already final and must not move twice.
void LineBuffer::shiftFrom(qsizetype index, qsizetype delta)
{
    for (qsizetype i = index; i < m_segments.size(); ++i) {
        m_segments[i].lower += delta;
        m_segments[i].upper += delta;
    }
}

// Puts in text that stands for no attributed characters. The first segment ending after at decides
// the repair: it starts at or after at and moves along, or at falls strictly inside it.
void LineBuffer::insert(qsizetype at, QStringView text, qsizetype fallbackLocation)
{
    if (text.isEmpty())
        return;
    m_markdown.insert(at, text);
    if (!m_recording)
        return;
    const qsizetype delta = text.size();
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        Pending& segment = m_segments[i];
        if (segment.upper <= at)
            continue;
        if (segment.lower >= at) {
            // A boundary: the inserted text stands for nothing, just before
            // the piece that follows it.
            shiftFrom(i, delta);
            m_segments.insert(i, Pending{segment.location, 0, at, at + delta, false});
            return;
        }
        // A segment that is not plain has no inner correspondence to cut at, so it absorbs the
        // inserted text.
        if (!segment.plain) {
            segment.upper += delta;
            shiftFrom(i + 1, delta);
            return;
        }
        // Splits plain text in three. With location 10, length 5 and bounds 0 to 5, two units
        // inserted at 3 give 10+3 at 0 to 3, an empty range at 13 for 3 to 5, and 13+2 at 5 to 7.
        // All three are built before the list changes, since inserting can move the element that
        // segment refers to.
        const qsizetype d = at - segment.lower;
        const Pending left{segment.location, d, segment.lower, at, true};
        const Pending middle{segment.location + d, 0, at, at + delta, false};
        const Pending right{segment.location + d, segment.length - d, at + delta, segment.upper + delta, true};
        shiftFrom(i + 1, delta);
        m_segments[i] = left;
        m_segments.insert(i + 1, middle);
        m_segments.insert(i + 2, right);
        return;
    }
    // Reached when no segment ends after at: the text follows the last piece, and fallbackLocation
    // counts only when there is none.
    const qsizetype location
        = m_segments.isEmpty() ? fallbackLocation : m_segments.constLast().location + m_segments.constLast().length;
    m_segments.append(Pending{location, 0, at, at + delta, false});
}

// The replaced range should lie within one segment: only the one holding at is reshaped, and later
// ones just move by delta, which is negative when the text shrinks.
void LineBuffer::replace(qsizetype at, qsizetype length, QStringView text)
{
    m_markdown.replace(at, length, text.data(), text.size());
    if (!m_recording)
        return;
    const qsizetype delta = text.size() - length;
    for (qsizetype i = 0; i < m_segments.size(); ++i) {
        Pending& segment = m_segments[i];
        if (segment.upper <= at)
            continue;
        if (segment.lower > at) {
            shiftFrom(i, delta);
            return;
        }
        if (!segment.plain) {
            segment.upper += delta;
            shiftFrom(i + 1, delta);
            return;
        }
        // The replaced characters keep their attributed range but stop being plain. With location
        // 10, length 5 and bounds 0 to 5, replacing one unit at 2 by two gives 10+2 at 0 to 2,
        // 12+1 at 2 to 4 and 13+2 at 4 to 6. An empty replacement still leaves a middle piece,
        // with equal bounds.
        const qsizetype d = at - segment.lower;
        QVarLengthArray<Pending, 3> parts;
        if (d > 0)
            parts.append(Pending{segment.location, d, segment.lower, at, true});
        parts.append(Pending{segment.location + d, length, at, at + text.size(), false});
        if (segment.upper > at + length) {
            parts.append(Pending{segment.location + d + length, segment.length - d - length, at + text.size(),
                segment.upper + delta, true});
        }
        shiftFrom(i + 1, delta);
        m_segments[i] = parts[0];
        for (qsizetype p = 1; p < parts.size(); ++p)
            m_segments.insert(i + p, parts[p]);
        return;
    }
}

// Unlike appendMarker, the marker may stand for attributed characters, through length. The old
// segments move first, so that the new one can start at 0.
void LineBuffer::prefix(QStringView marker, qsizetype location, qsizetype length)
{
    if (marker.isEmpty())
        return;
    m_markdown.prepend(marker);
    if (!m_recording)
        return;
    shiftFrom(0, marker.size());
    m_segments.prepend(Pending{location, length, 0, marker.size(), false});
}

void LineBuffer::appendLine(const LineBuffer& other, QStringView separator, qsizetype location)
{
    appendMarker(separator, location);
    // Measured after the separator, so the copied segments land behind it. Their attributed
    // locations are kept as they are, so both buffers must refer to the same attributed text.
    const qsizetype offset = m_markdown.size();
    m_markdown += other.m_markdown;
    if (!m_recording)
        return;
    for (Pending segment : other.m_segments) {
        segment.lower += offset;
        segment.upper += offset;
        m_segments.append(segment);
    }
}

// Returns one result per segment, in order, or an empty list when nothing was recorded.
QList<LineSegment> LineBuffer::lineSegments(QStringView attributedText) const
{
    QList<LineSegment> result;
    if (!m_recording)
        return result;
    // Scalar offsets of the segments' UTF-16 bounds only, in one pass: a
    // line may be a table of megabytes with a handful of segments.
    QList<qsizetype> bounds;
    bounds.reserve(m_segments.size() * 2);
    for (const Pending& segment : m_segments)
        bounds << segment.lower << segment.upper;
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    QList<qsizetype> scalarsAtBounds(bounds.size(), 0);
    qsizetype scalars = 0;
    qsizetype at = 0;
    for (qsizetype b = 0; b < bounds.size(); ++b) {
        // A surrogate pair counts once, at its high half: for an "a", a pair and a "b", the bounds
        // 0, 1, 3, 4 become 0, 1, 2, 3.
        for (const qsizetype end = std::min(bounds[b], m_markdown.size()); at < end; ++at) {
            if (!(m_markdown[at].isLowSurrogate() && at > 0 && m_markdown[at - 1].isHighSurrogate()))
                ++scalars;
        }
        scalarsAtBounds[b] = scalars;
    }
    // Finds exact matches only, which holds because each bound asked for was put into the list
    // above.
    const auto scalarAt = [&](qsizetype utf16) {
        return scalarsAtBounds[std::lower_bound(bounds.cbegin(), bounds.cend(), utf16) - bounds.cbegin()];
    };
    result.reserve(m_segments.size());
    for (const Pending& segment : m_segments) {
        LineSegment line;
        line.attributedUTF16 = PaperOffsetMap::Range{segment.location, segment.length};
        line.localMarkdownScalar = PaperOffsetMap::Bounds{scalarAt(segment.lower), scalarAt(segment.upper)};
        line.isPlainText = segment.plain;
        line.attributedScalarLength = unicode::scalarCount(attributedText.mid(segment.location, segment.length));
        result.append(line);
    }
    return result;
}

// Places the segments on written, another spelling of the buffer's Markdown. Segments in the
// shared start go straight to result, those in the shared end wait in after, and the rest are
// searched for in between.
QList<LineSegment> LineBuffer::segmentsOver(QStringView written, QStringView attributedText) const
{
    QList<LineSegment> result;
    if (!m_recording)
        return result;
    // Scalars before each UTF-16 offset of written; the extra last entry lets an upper bound equal
    // its size.
    QList<qsizetype> scalarAt(written.size() + 1, 0);
    qsizetype scalars = 0;
    for (qsizetype i = 0; i < written.size(); ++i) {
        scalarAt[i] = scalars;
        if (!(written[i].isLowSurrogate() && i > 0 && written[i - 1].isHighSurrogate()))
            ++scalars;
    }
    scalarAt[written.size()] = scalars;

    // What the two forms share at their start and end is placed exactly,
    // character for character: a block differing in one place (a merge's
    // blanks, one escape) keeps every place around it; only the stretch
    // between is matched word by word.
    const QStringView canonical(m_markdown);
    const qsizetype shortest = std::min(canonical.size(), written.size());
    qsizetype head = 0;
    while (head < shortest && canonical[head] == written[head])
        ++head;
    // Steps back so that the shared start does not end between the halves of a surrogate pair.
    if (head > 0 && head < canonical.size() && canonical[head].isLowSurrogate())
        --head;
    qsizetype tail = 0;
    // Limiting the tail to what the head left keeps the two from overlapping: "aa" against "aaa"
    // has a head of 2 and a tail of 0.
    while (tail < shortest - head && canonical[canonical.size() - 1 - tail] == written[written.size() - 1 - tail])
        ++tail;
    if (tail > 0 && tail < canonical.size() && canonical[canonical.size() - tail].isLowSurrogate())
        --tail;
    const qsizetype middleEnd = canonical.size() - tail; // in the canonical form
    // Added to a canonical offset in the shared end, it gives the written one. For "one two"
    // written with two spaces, the head is 4, the tail 3 and the shift 1: a single plain segment
    // becomes 0 to 4 and 5 to 8, and the extra blank gets an empty range at 4.
    const qsizetype shift = written.size() - canonical.size();

    // Here lower and upper are offsets into written, so callers add shift for anything in the
    // shared end.
    const auto exact = [&](qsizetype location, qsizetype length, qsizetype lower, qsizetype upper, bool plain) {
        LineSegment line;
        line.attributedUTF16 = PaperOffsetMap::Range{location, length};
        line.localMarkdownScalar = PaperOffsetMap::Bounds{scalarAt[lower], scalarAt[upper]};
        line.isPlainText = plain;
        line.attributedScalarLength = unicode::scalarCount(attributedText.mid(location, length));
        return line;
    };
    QList<Pending> middle;
    QList<LineSegment> after;
    qsizetype anchor = m_segments.isEmpty() ? 0 : m_segments.constFirst().location;
    for (const Pending& segment : m_segments) {
        if (segment.upper <= head) {
            result.append(exact(segment.location, segment.length, segment.lower, segment.upper, segment.plain));
            anchor = segment.location + segment.length;
            continue;
        }
        if (segment.lower >= middleEnd) {
            after.append(
                exact(segment.location, segment.length, segment.lower + shift, segment.upper + shift, segment.plain));
            continue;
        }
        // Cannot be cut, so it goes to the middle whole, even where it reaches into the shared
        // start or end.
        if (!segment.plain) {
            middle.append(segment);
            continue;
        }
        // Plain text is one character for one: it splits where the shared
        // start and end meet the stretch between.
        const qsizetype from = std::max(segment.lower, head);
        const qsizetype to = std::min(segment.upper, std::max(middleEnd, from));
        if (from > segment.lower) {
            result.append(exact(segment.location, from - segment.lower, segment.lower, from, true));
            anchor = segment.location + from - segment.lower;
        }
        if (to > from)
            middle.append(Pending{segment.location + from - segment.lower, to - from, from, to, true});
        if (segment.upper > to) {
            after.append(exact(
                segment.location + to - segment.lower, segment.upper - to, to + shift, segment.upper + shift, true));
        }
    }
    // The stretch between, in the written form.
    const qsizetype middleFrom = middle.isEmpty() ? std::min(head, middleEnd) : middle.constFirst().lower;
    // The last middle segment may run past middleEnd, so the search has to extend as far as it
    // does.
    const qsizetype middleTo
        = std::max((middle.isEmpty() ? middleEnd : std::max(middle.constLast().upper, middleEnd)) + shift, middleFrom);

    const auto isSpace = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; };
    qsizetype cursor = middleFrom; // UTF-16 units of `written` placed so far
    // The attributed range of what was not found since the last found piece.
    bool pending = false;
    qsizetype pendingStart = 0;
    qsizetype pendingEnd = 0;
    if (!middle.isEmpty())
        anchor = middle.constFirst().location;
    // Widens one range to cover everything not found, so several misses in a row become a single
    // segment.
    const auto addPending = [&](qsizetype location, qsizetype length) {
        if (!pending) {
            pending = true;
            pendingStart = location;
            pendingEnd = location + length;
        } else {
            pendingStart = std::min(pendingStart, location);
            pendingEnd = std::max(pendingEnd, location + length);
        }
    };
    // Emits the written text from cursor to upTo as one segment, for the pending range or, with
    // none, for an empty range at anchor. Pending characters get a segment even if no written text
    // is left for them. The cursor never moves back.
    const auto flush = [&](qsizetype upTo) {
        if (upTo <= cursor && !pending)
            return;
        LineSegment segment;
        segment.attributedUTF16 = pending ? PaperOffsetMap::Range{pendingStart, pendingEnd - pendingStart}
                                          : PaperOffsetMap::Range{anchor, 0};
        segment.localMarkdownScalar = PaperOffsetMap::Bounds{scalarAt[cursor], scalarAt[std::max(upTo, cursor)]};
        segment.attributedScalarLength = unicode::scalarCount(
            attributedText.mid(segment.attributedUTF16.location, segment.attributedUTF16.length));
        result.append(segment);
        cursor = std::max(upTo, cursor);
        pending = false;
    };
    // The flush must come before the cursor moves, because it covers what lies between the
    // previous piece and this word. With nothing pending, that text is anchored at the word's
    // start.
    const auto place = [&](qsizetype location, qsizetype found, qsizetype length) {
        if (!pending)
            anchor = location;
        flush(found);
        result.append(exact(location, length, found, found + length, true));
        cursor = found + length;
        anchor = location + length;
    };
    // Take "*a b*" written as "_a", a line break and "b_", with the markers as separate segments.
    // The first marker is pending until "a" is found at 1, which flushes 0 to 1. The blank is
    // pending until "b" is found at 3, and so takes the line break at 2 to 3. The last marker is
    // left for the closing flush.
    for (const Pending& segment : middle) {
        if (!segment.plain || segment.upper <= segment.lower) {
            addPending(segment.location, segment.length);
            continue;
        }
        // Plain text is found word by word: the source may wrap its lines
        // or space its words otherwise. After the first word only blanks
        // may come between two.
        const QStringView text = canonical.sliced(segment.lower, segment.upper - segment.lower);
        qsizetype at = 0;
        bool firstWord = true;
        while (at < text.size()) {
            qsizetype wordStart = at;
            while (wordStart < text.size() && isSpace(text[wordStart]))
                ++wordStart;
            if (wordStart >= text.size()) {
                addPending(segment.location + at, text.size() - at);
                break;
            }
            qsizetype wordEnd = wordStart;
            while (wordEnd < text.size() && !isSpace(text[wordEnd]))
                ++wordEnd;
            const QStringView word = text.sliced(wordStart, wordEnd - wordStart);
            // Starting at cursor keeps the words in order, and stopping at middleTo keeps a word
            // from matching in the shared end.
            const qsizetype found = written.first(middleTo).indexOf(word, cursor);
            bool acceptable = found >= 0;
            for (qsizetype i = cursor; acceptable && !firstWord && i < found; ++i)
                acceptable = isSpace(written[i]);
            // The rest of this segment is given up as pending; the next segment starts afresh, and
            // its first word may again skip over any text.
            if (!acceptable) {
                addPending(segment.location + at, text.size() - at);
                break;
            }
            if (wordStart > at)
                addPending(segment.location + at, wordStart - at);
            place(segment.location + wordStart, found, wordEnd - wordStart);
            firstWord = false;
            at = wordEnd;
        }
    }
    // Covers the written text left before the shared end, along with anything still pending, so it
    // must precede the segments in after.
    flush(middleTo);
    result.append(after);
    return result;
}

} // namespace lumivarka::internal

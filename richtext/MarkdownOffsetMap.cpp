/*
 * Translates positions between the styled text and its Markdown source through a list of segments,
 * each pairing a range of one with a range of the other. Both directions give 0 for an empty map,
 * clamp to the outer segments, count along inside plain text and snap to an edge inside other
 * segments. The segments have to be in text order, as the first and last serve as the outer
 * limits.
 */
#include "richtext/MarkdownOffsetMap.h"

#include <algorithm>

namespace lumivarka {

namespace {

using Segment = PaperOffsetMap::Segment;

qsizetype segmentEnd(const Segment& segment)
{
    return segment.attributedUTF16.location + segment.attributedUTF16Length;
}

} // namespace

qsizetype PaperOffsetMap::markdownScalarOffset(qsizetype a) const
{
    if (segments.isEmpty())
        return 0;
    const Segment& first = segments.constFirst();
    const Segment& last = segments.constLast();
    if (a < first.attributedUTF16.location)
        return first.markdownScalar.lower;
    if (a > segmentEnd(last))
        return last.markdownScalar.upper;

    // The passes run from the strongest claim to the weakest: inside a segment, at the start of
    // one, at its end, at an empty one, and last in a gap.
    for (const Segment& segment : segments) {
        const qsizetype location = segment.attributedUTF16.location;
        const qsizetype end = segmentEnd(segment);
        if (segment.attributedUTF16Length <= 0 || !(location < a && a < end))
            continue;
        const qsizetype d = a - location;
        if (segment.isPlainText) {
            if (segment.attributedScalarLength == segment.attributedUTF16Length)
                return segment.markdownScalar.lower + d;
            return segment.markdownScalar.lower + std::min(d, segment.attributedScalarLength);
        }
        // Snaps to the nearer edge, a tie going to the start: in a segment of length 4 at 10,
        // position 12 gives the lower edge and 13 the upper.
        return end - a < d ? segment.markdownScalar.upper : segment.markdownScalar.lower;
    }
    // Starts win over ends at a shared border: if one segment ends at text 5 and source 5, and the
    // next begins at text 5 and source 7, position 5 gives 7.
    for (const Segment& segment : segments) {
        if (segment.attributedUTF16Length > 0 && segment.attributedUTF16.location == a)
            return segment.markdownScalar.lower;
    }
    for (auto it = segments.crbegin(); it != segments.crend(); ++it) {
        if (it->attributedUTF16Length > 0 && segmentEnd(*it) == a)
            return it->markdownScalar.upper;
    }
    for (const Segment& segment : segments) {
        if (segment.attributedUTF16Length == 0 && segment.attributedUTF16.location == a)
            return segment.markdownScalar.lower;
    }
    qsizetype result = first.markdownScalar.lower;
    for (const Segment& segment : segments) {
        if (segment.attributedUTF16.location <= a)
            result = segment.markdownScalar.upper;
    }
    return result;
}

qsizetype PaperOffsetMap::attributedUTF16Offset(qsizetype m) const
{
    if (segments.isEmpty())
        return 0;
    const Segment& first = segments.constFirst();
    const Segment& last = segments.constLast();
    if (m <= first.markdownScalar.lower)
        return first.attributedUTF16.location;
    if (m >= last.markdownScalar.upper)
        return segmentEnd(last);

    for (const Segment& segment : segments) {
        const qsizetype lower = segment.markdownScalar.lower;
        const qsizetype upper = segment.markdownScalar.upper;
        if (m == lower)
            return segment.attributedUTF16.location;
        if (m == upper)
            return segmentEnd(segment);
        if (lower < m && m < upper) {
            const qsizetype d = m - lower;
            if (segment.isPlainText) {
                if (segment.attributedScalarLength == segment.attributedUTF16Length)
                    return segment.attributedUTF16.location + d;
                return segment.attributedUTF16.location + std::min(d, segment.attributedUTF16Length);
            }
            return upper - m >= d ? segment.attributedUTF16.location : segmentEnd(segment);
        }
    }
    // A source position in a gap, such as 6 between a segment ending at 5 and one starting at 7,
    // gives the text end of the segment before the gap.
    qsizetype result = first.attributedUTF16.location;
    for (const Segment& segment : segments) {
        if (segment.markdownScalar.lower <= m)
            result = segmentEnd(segment);
    }
    return result;
}

} // namespace lumivarka

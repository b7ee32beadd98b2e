#include "platform/Unicode.h"
#include "richtext/internal/Writer.h"

#include <QVarLengthArray>

namespace lumivarka::internal {

void LineBuffer::append(QStringView markdown, qsizetype location, qsizetype length, bool plain)
{
    if (markdown.isEmpty())
        return;
    if (recording_) {
        const qsizetype lower = markdown_.size();
        segments_.append(Pending{location, length, lower, lower + markdown.size(), plain});
    }
    markdown_ += markdown;
}

void LineBuffer::appendMarker(QStringView markdown, qsizetype location)
{
    append(markdown, location, 0, false);
}

void LineBuffer::shiftFrom(qsizetype index, qsizetype delta)
{
    for (qsizetype i = index; i < segments_.size(); ++i) {
        segments_[i].lower += delta;
        segments_[i].upper += delta;
    }
}

void LineBuffer::insert(qsizetype at, QStringView text, qsizetype fallbackLocation)
{
    if (text.isEmpty())
        return;
    markdown_.insert(at, text);
    if (!recording_)
        return;
    const qsizetype delta = text.size();
    for (qsizetype i = 0; i < segments_.size(); ++i) {
        Pending& segment = segments_[i];
        if (segment.upper <= at)
            continue;
        if (segment.lower >= at) {
            // A boundary: the inserted text stands for nothing, just before
            // the piece that follows it.
            shiftFrom(i, delta);
            segments_.insert(i, Pending{segment.location, 0, at, at + delta, false});
            return;
        }
        if (!segment.plain) {
            segment.upper += delta;
            shiftFrom(i + 1, delta);
            return;
        }
        const qsizetype d = at - segment.lower;
        const Pending left{segment.location, d, segment.lower, at, true};
        const Pending middle{segment.location + d, 0, at, at + delta, false};
        const Pending right{segment.location + d, segment.length - d, at + delta, segment.upper + delta, true};
        shiftFrom(i + 1, delta);
        segments_[i] = left;
        segments_.insert(i + 1, middle);
        segments_.insert(i + 2, right);
        return;
    }
    const qsizetype location
        = segments_.isEmpty() ? fallbackLocation : segments_.constLast().location + segments_.constLast().length;
    segments_.append(Pending{location, 0, at, at + delta, false});
}

void LineBuffer::replace(qsizetype at, qsizetype length, QStringView text)
{
    markdown_.replace(at, length, text.toString());
    if (!recording_)
        return;
    const qsizetype delta = text.size() - length;
    for (qsizetype i = 0; i < segments_.size(); ++i) {
        Pending& segment = segments_[i];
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
        segments_[i] = parts[0];
        for (qsizetype p = 1; p < parts.size(); ++p)
            segments_.insert(i + p, parts[p]);
        return;
    }
}

void LineBuffer::prefix(QStringView marker, qsizetype location, qsizetype length)
{
    if (marker.isEmpty())
        return;
    markdown_.prepend(marker);
    if (!recording_)
        return;
    shiftFrom(0, marker.size());
    segments_.prepend(Pending{location, length, 0, marker.size(), false});
}

void LineBuffer::appendLine(const LineBuffer& other, QStringView separator, qsizetype location)
{
    appendMarker(separator, location);
    const qsizetype offset = markdown_.size();
    markdown_ += other.markdown_;
    if (!recording_)
        return;
    for (Pending segment : other.segments_) {
        segment.lower += offset;
        segment.upper += offset;
        segments_.append(segment);
    }
}

QList<LineSegment> LineBuffer::lineSegments(QStringView attributedText) const
{
    QList<LineSegment> result;
    if (!recording_)
        return result;
    // Scalar offsets of every UTF-16 offset of the line's Markdown.
    QList<qsizetype> scalarAt(markdown_.size() + 1, 0);
    qsizetype scalars = 0;
    for (qsizetype i = 0; i < markdown_.size(); ++i) {
        scalarAt[i] = scalars;
        if (!(markdown_[i].isLowSurrogate() && i > 0 && markdown_[i - 1].isHighSurrogate()))
            ++scalars;
    }
    scalarAt[markdown_.size()] = scalars;
    result.reserve(segments_.size());
    for (const Pending& segment : segments_) {
        LineSegment line;
        line.attributedUTF16 = PaperOffsetMap::Range{segment.location, segment.length};
        line.localMarkdownScalar = PaperOffsetMap::Bounds{scalarAt[segment.lower], scalarAt[segment.upper]};
        line.isPlainText = segment.plain;
        line.attributedScalarLength = unicode::scalarCount(attributedText.mid(segment.location, segment.length));
        result.append(line);
    }
    return result;
}

} // namespace lumivarka::internal

#include "platform/Unicode.h"
#include "richtext/internal/Writer.h"

#include <QVarLengthArray>

#include <algorithm>

namespace lumivarka::internal {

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
    if (!m_markdown.isNull() || markdown.isEmpty()) {
        append(QStringView(markdown), location, length, plain);
        return;
    }
    if (m_recording)
        m_segments.append(Pending{location, length, 0, markdown.size(), plain});
    m_markdown = markdown;
}

void LineBuffer::appendMarker(QStringView markdown, qsizetype location)
{
    append(markdown, location, 0, false);
}

void LineBuffer::shiftFrom(qsizetype index, qsizetype delta)
{
    for (qsizetype i = index; i < m_segments.size(); ++i) {
        m_segments[i].lower += delta;
        m_segments[i].upper += delta;
    }
}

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
        m_segments[i] = left;
        m_segments.insert(i + 1, middle);
        m_segments.insert(i + 2, right);
        return;
    }
    const qsizetype location
        = m_segments.isEmpty() ? fallbackLocation : m_segments.constLast().location + m_segments.constLast().length;
    m_segments.append(Pending{location, 0, at, at + delta, false});
}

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
        for (const qsizetype end = std::min(bounds[b], m_markdown.size()); at < end; ++at) {
            if (!(m_markdown[at].isLowSurrogate() && at > 0 && m_markdown[at - 1].isHighSurrogate()))
                ++scalars;
        }
        scalarsAtBounds[b] = scalars;
    }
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

} // namespace lumivarka::internal

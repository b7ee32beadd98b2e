#include "platform/Unicode.h"
#include "richtext/internal/Writer.h"

#include <QVarLengthArray>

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
    // Scalar offsets of every UTF-16 offset of the line's Markdown.
    QList<qsizetype> scalarAt(m_markdown.size() + 1, 0);
    qsizetype scalars = 0;
    for (qsizetype i = 0; i < m_markdown.size(); ++i) {
        scalarAt[i] = scalars;
        if (!(m_markdown[i].isLowSurrogate() && i > 0 && m_markdown[i - 1].isHighSurrogate()))
            ++scalars;
    }
    scalarAt[m_markdown.size()] = scalars;
    result.reserve(m_segments.size());
    for (const Pending& segment : m_segments) {
        LineSegment line;
        line.attributedUTF16 = PaperOffsetMap::Range{segment.location, segment.length};
        line.localMarkdownScalar = PaperOffsetMap::Bounds{scalarAt[segment.lower], scalarAt[segment.upper]};
        line.isPlainText = segment.plain;
        line.attributedScalarLength = unicode::scalarCount(attributedText.mid(segment.location, segment.length));
        result.append(line);
    }
    return result;
}

QList<LineSegment> LineBuffer::segmentsOver(QStringView written, QStringView attributedText) const
{
    QList<LineSegment> result;
    if (!m_recording)
        return result;
    QList<qsizetype> scalarAt(written.size() + 1, 0);
    qsizetype scalars = 0;
    for (qsizetype i = 0; i < written.size(); ++i) {
        scalarAt[i] = scalars;
        if (!(written[i].isLowSurrogate() && i > 0 && written[i - 1].isHighSurrogate()))
            ++scalars;
    }
    scalarAt[written.size()] = scalars;
    const auto isSpace = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n'; };
    qsizetype cursor = 0; // UTF-16 units of `written` placed so far
    // The attributed range of what was not found since the last found piece.
    bool pending = false;
    qsizetype pendingStart = 0;
    qsizetype pendingEnd = 0;
    qsizetype anchor = m_segments.isEmpty() ? 0 : m_segments.constFirst().location;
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
    const auto place = [&](qsizetype location, qsizetype found, qsizetype length) {
        if (!pending)
            anchor = location;
        flush(found);
        LineSegment line;
        line.attributedUTF16 = PaperOffsetMap::Range{location, length};
        line.localMarkdownScalar = PaperOffsetMap::Bounds{scalarAt[found], scalarAt[found + length]};
        line.isPlainText = true;
        line.attributedScalarLength = unicode::scalarCount(attributedText.mid(location, length));
        result.append(line);
        cursor = found + length;
        anchor = location + length;
    };
    for (const Pending& segment : m_segments) {
        if (!segment.plain || segment.upper <= segment.lower) {
            addPending(segment.location, segment.length);
            continue;
        }
        // Plain text is found word by word: the source may wrap its lines
        // or space its words otherwise. After the first word only blanks
        // may come between two.
        const QStringView text = QStringView(m_markdown).sliced(segment.lower, segment.upper - segment.lower);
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
            const qsizetype found = written.indexOf(text.sliced(wordStart, wordEnd - wordStart), cursor);
            bool acceptable = found >= 0;
            for (qsizetype i = cursor; acceptable && !firstWord && i < found; ++i)
                acceptable = isSpace(written[i]);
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
    flush(written.size());
    return result;
}

} // namespace lumivarka::internal

#pragma once

// PaperOffsetMap — translates positions between the editor's styled text and
// the manuscript Markdown written from it.
//
// Positions in the styled text count UTF-16 units (QTextDocument positions);
// positions in the Markdown count Unicode scalars. The map is made by
// MarkdownRichText::markdownWithOffsetMap() from one snapshot of the text and
// lists, in document order, which range of the styled text produced which
// range of the Markdown:
//   - text segments: one written run of styled text; plain when its Markdown
//     is exactly its characters (no escapes, no markers);
//   - element segments: one chip or block element and all the Markdown it
//     wrote; never plain;
//   - marker segments: Markdown that stands for no character (a block prefix
//     such as "## " or "- ", the backslash of an escape, a separator between
//     two pieces): a zero-length styled range; never plain;
//   - separator segments: the terminator before a line, standing for the
//     blank line that joins two blocks.
// Text the writer leaves out (presentation-only runs, visible list markers)
// has no segment, so the styled ranges may have gaps; the Markdown ranges
// increase and never overlap.
//
// A map is a value made on demand and thrown away after use; it refers to no
// text. Both lookups are total: every integer gives an answer, 0 for an empty
// map; callers clamp the result to their text where they need to.

#include <QList>
#include <QtGlobal>

namespace lumivarka {

struct PaperOffsetMap {
    // A range of the styled text.
    struct Range {
        qsizetype location = 0;
        qsizetype length = 0;

        qsizetype end() const { return location + length; }
        friend bool operator==(const Range&, const Range&) = default;
    };
    // A half-open range of the Markdown.
    struct Bounds {
        qsizetype lower = 0;
        qsizetype upper = 0;

        friend bool operator==(const Bounds&, const Bounds&) = default;
    };
    struct Segment {
        Range attributedUTF16;
        Bounds markdownScalar;
        bool isPlainText = false;
        qsizetype attributedScalarLength = 0;
        qsizetype attributedUTF16Length = 0; // always attributedUTF16.length

        friend bool operator==(const Segment&, const Segment&) = default;
    };

    QList<Segment> segments;

    // The Markdown position of a styled-text position. Inside a plain segment
    // the offset carries over (clamped to the segment when the two lengths
    // differ); inside any other segment the nearer end is taken, the start on
    // a tie; between segments the end of the last one at or before.
    qsizetype markdownScalarOffset(qsizetype attributedUTF16) const;
    // The styled-text position of a Markdown position, by the same rules in
    // the other direction.
    qsizetype attributedUTF16Offset(qsizetype markdownScalar) const;

    friend bool operator==(const PaperOffsetMap&, const PaperOffsetMap&) = default;
};

} // namespace lumivarka

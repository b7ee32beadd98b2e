#pragma once

// What a paragraph read from a manuscript remembers of the Markdown it came
// from, so that writing it back unchanged gives the same bytes.
//
// The reader marks the paragraphs of every top-level block it reads with one
// record: the block's own text in the manuscript, what stood between it and
// the block read before it, and a fingerprint of the Markdown the writer
// makes of those paragraphs. When the writer meets the same paragraphs again
// and its Markdown for them still has that fingerprint, nobody changed them:
// it writes the text they were read from instead. Markdown written elsewhere
// (loose and tight lists, line breaks, other markers, other escapes) then
// comes back as it was where the user did not touch it; edited paragraphs
// are written in the dialect's own form.
//
// The record is a set of block format properties, so that it travels with
// the paragraphs through the document, undo and copies of the document; a
// paragraph split in two keeps it on both halves, whose Markdown then no
// longer matches. These properties are no text attributes: nothing else
// reads them and the writer never writes them.

#include <QString>
#include <QTextFormat>

#include <cstddef>

class QTextBlockFormat;

namespace lumivarka {

struct ReadSource {
    // The block read; every paragraph of the block carries it, never 0.
    int id = 0;
    // The block read right before it, 0 when something else came between,
    // textStart when it opens the text.
    int predecessor = 0;
    static constexpr int textStart = -1;
    // The block as the manuscript held it, without the line break after it.
    QString markdown;
    // What stood between the predecessor and the block (blank lines).
    QString gap;
    // What followed the last block at the manuscript's end (its final line
    // break, blocks that read as nothing); empty for any other block.
    QString trailing;
    // The fingerprint of the writer's Markdown for the block's paragraphs as
    // read: its length (-1 until known) and hash.
    qsizetype canonicalLength = -1;
    std::size_t canonicalHash = 0;
    // An item of a list read item by item: its marker as read (indent,
    // bullet or number and delimiter, the blanks after it), which the item
    // keeps when written anew, since another bullet or delimiter starts
    // another list; empty for any other block.
    QString listMarker;
    // The tight list the item was read in (no blank line between its
    // items), an id its items share; 0 for a loose list or no list.
    int tightList = 0;

    friend bool operator==(const ReadSource&, const ReadSource&) = default;
};

namespace readsource {

// Above the text attribute keys and the paragraph style's own properties.
constexpr int idProperty = QTextFormat::UserProperty + 0x180;
constexpr int predecessorProperty = QTextFormat::UserProperty + 0x181;
constexpr int markdownProperty = QTextFormat::UserProperty + 0x182;
constexpr int gapProperty = QTextFormat::UserProperty + 0x183;
constexpr int trailingProperty = QTextFormat::UserProperty + 0x184;
constexpr int canonicalLengthProperty = QTextFormat::UserProperty + 0x185;
constexpr int canonicalHashProperty = QTextFormat::UserProperty + 0x186;
constexpr int listMarkerProperty = QTextFormat::UserProperty + 0x187;
constexpr int tightListProperty = QTextFormat::UserProperty + 0x188;

// A fresh id, never handed out before in this process: records of texts
// read apart never share one.
int newID();

// The record's id on a paragraph format, 0 when it has none.
int idOf(const QTextFormat& format);
ReadSource of(const QTextFormat& format);
void set(QTextFormat& format, const ReadSource& source);
void setCanonical(QTextFormat& format, qsizetype length, std::size_t hash);
void clear(QTextFormat& format);

std::size_t fingerprint(QStringView markdown);

} // namespace readsource

} // namespace lumivarka

#pragma once

// The attachments of one QTextDocument.
//
// The registry is a child object of its document and lives as long as the
// document; it owns the attachments its document's characters name. An
// attachment stays registered after its character is deleted, with one
// exception: a table is given up once no character of the text names it any
// more (checked when control is back in the event loop, so that an edit may
// take a character out and put it back; in a document that reports its edits,
// one with a layout as an editor's has). A captured table runs to megabytes
// and every run of its cell replaces it. An undo step that took the
// character out holds the table itself, and putting it back registers it
// again under a new id. Attachment ids count up from 1 per registry and are
// never reused; the id of a table given up names nothing.
//
// Main thread, like the document.

#include "richtext/TextAttachment.h"

#include <QHash>
#include <QObject>
#include <QTextCursor>

#include <memory>
#include <utility>
#include <vector>

class QTextDocument;

namespace lumivarka {

// Stored in formats as an int: the text document hashes int properties by
// value, so formats of different attachments never collide in its format table.
using AttachmentID = int;

class AttachmentRegistry final : public QObject {
    Q_OBJECT
public:
    // The registry of `document`, made on first use.
    static AttachmentRegistry& of(QTextDocument& document);
    // The registry of `document` when it has one.
    static AttachmentRegistry* find(const QTextDocument* document);

    AttachmentID add(std::shared_ptr<TextAttachment> attachment);
    // Room for `count` more attachments, for a caller about to add that many.
    void reserve(qsizetype count);
    std::shared_ptr<TextAttachment> attachment(AttachmentID id) const;
    // The attachment a character format names, when it is registered here.
    std::shared_ptr<TextAttachment> attachment(const QTextFormat& format) const;
    // The same without taking a share of it, for a caller that reads it at
    // once: layout asks for the size of every chip of a paragraph.
    TextAttachment* attachmentPointer(const QTextFormat& format) const;

    template <typename T>
    std::shared_ptr<T> attachmentAs(const QTextFormat& format) const
    {
        return std::dynamic_pointer_cast<T>(attachment(format));
    }

    // The ids given so far, those of tables given up included.
    qsizetype count() const { return qsizetype(m_attachments.size()); }
    // Puts `attachment` in the place of the one registered under `id`: the
    // characters naming the id show it from then on, and laying them out
    // again is the caller's part. False for an id not registered here.
    bool replace(AttachmentID id, std::shared_ptr<TextAttachment> attachment);

    // Which chips draw in their selected look: those whose characters lie
    // from `from` up to `to`. The look belongs to the place in the text, not
    // to the attachment, which equal chips share. The range follows the
    // document's edits; an empty one selects no chip.
    void setSelectedChips(int from, int to);
    bool isChipSelected(int position) const;
    // The range set last, where the edits since have moved it: its start
    // and end.
    std::pair<int, int> selectedChips() const;

    // Which chips draw their label in the stale colour (a value whose code
    // changed since it was captured): the chip characters in `ranges`. Like
    // the selected look, it belongs to the place and follows the edits.
    void setStaleChips(const QList<std::pair<int, int>>& ranges);
    bool isChipStale(int position) const;

private:
    // A table's character in the text.
    struct PlacedTable {
        int position = 0;
        AttachmentID id = 0;
    };

    explicit AttachmentRegistry(QTextDocument* document);

    void contentsChanged(int from, int removed, int added);
    // The table characters in [from, to) of the text, in text order.
    std::vector<PlacedTable> tablesIn(int from, int to) const;
    // Gives up the tables no character of the text names.
    void releaseLeftTables();

    // Attachment id n is at index n - 1: ids count up from 1 and stay, so
    // the table is a plain array, looked up without hashing.
    std::vector<std::shared_ptr<TextAttachment>> m_attachments;
    // The tables registered and not given up.
    qsizetype m_tableEntries = 0;
    // Where the text's table characters stand, in text order, followed
    // through the document's edits while m_placesKnown.
    std::vector<PlacedTable> m_placedTables;
    // Whether every edit since the places were read was followed. A document
    // reports its edits only once it has a layout, and a text without
    // tables is not followed.
    bool m_placesKnown = false;
    bool m_releaseScheduled = false;
    QTextCursor m_selectedChips; // null until a range is set
    QList<QTextCursor> m_staleChips; // each selects the characters of one range
};

// The character formats of attachment characters as they go into one
// document: a format that already names its attachment in the registry
// keeps it, and an attachment that several characters share (equal chips)
// is registered once, so that they share one character format too.
class AttachmentFormats {
public:
    explicit AttachmentFormats(AttachmentRegistry& registry)
        : m_registry(registry)
    {
    }

    QTextCharFormat formatFor(const std::shared_ptr<TextAttachment>& attachment, QTextCharFormat format);

private:
    AttachmentRegistry& m_registry;
    QHash<const TextAttachment*, AttachmentID> m_shared;
};

// The character format of an attachment character: the kind's object type and
// the id.
QTextCharFormat attachmentCharFormat(AttachmentKind kind, AttachmentID id);
// The id a format names; nothing for formats without one.
std::optional<AttachmentID> attachmentID(const QTextFormat& format);

} // namespace lumivarka

#pragma once

// The attachments of one QTextDocument.
//
// The registry is a child object of its document and lives as long as the
// document; it owns the attachments its document's characters name. An
// attachment stays registered after its character is deleted, because undo
// may bring the character back. Attachment ids count up from 1 per registry
// and are never reused.
//
// Main thread, like the document.

#include "richtext/TextAttachment.h"

#include <QObject>

#include <memory>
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

    qsizetype count() const { return qsizetype(m_attachments.size()); }

private:
    explicit AttachmentRegistry(QTextDocument* document);

    // Attachment id n is at index n - 1: ids count up from 1 and stay, so
    // the table is a plain array, looked up without hashing.
    std::vector<std::shared_ptr<TextAttachment>> m_attachments;
};

// The character format of an attachment character: the kind's object type and
// the id.
QTextCharFormat attachmentCharFormat(AttachmentKind kind, AttachmentID id);
// The id a format names; nothing for formats without one.
std::optional<AttachmentID> attachmentID(const QTextFormat& format);

} // namespace lumivarka

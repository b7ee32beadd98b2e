#pragma once

// Attachments: the objects that chips and block elements stand for in the
// editor's text.
//
// An attachment sits in a QTextDocument as an object replacement character
// (U+FFFC): a block element as one, a chip as every character of the chips
// equal to it, which share it. Its QTextCharFormat has the object type of the
// attachment's kind (objectType() below) and, once the character is in a
// document, the attachment's id (attachmentIDProperty, TextAttributes.h); the
// attachment itself lives in the document's AttachmentRegistry, which owns
// it. Drawing
// and sizing go through the QTextObjectInterface handlers registered for the
// object types (AttachmentRendering.h); element views of upper layers may
// register their own handler for a kind, or host a widget over the object's
// rectangle.
//
// The records are plain data with public fields; they hold everything the
// manuscript says about their element, so that writing the text back loses
// nothing. Main thread.

#include <QTextCharFormat>
#include <QTextFormat>

#include <optional>

namespace lumivarka {

enum class AttachmentKind {
    inlineChip, // citations, cross-references, value pills (InlineChip.h)
    picture, // a picture without an element of its own: inline images and print renderings
    math, // an inline formula, or a display equation in print
    codeBlock, // a code cell or, interactive, a display equation
    figure,
    table,
    abstract,
};

constexpr int firstAttachmentObjectType = QTextFormat::UserObject + 1;

constexpr int objectType(AttachmentKind kind)
{
    return firstAttachmentObjectType + static_cast<int>(kind);
}

// The kind whose object type the format has; nothing for other formats.
std::optional<AttachmentKind> attachmentKind(const QTextFormat& format);
inline bool isAttachmentFormat(const QTextFormat& format)
{
    return attachmentKind(format).has_value();
}

// An attachment character that carries one of the block element keys: a
// figure, code cell, table or abstract occupying its own paragraph. False for
// chips and for formats without an attachment.
bool isBlockElementRun(const QTextCharFormat& format);

class TextAttachment {
public:
    virtual ~TextAttachment();
    virtual AttachmentKind kind() const = 0;

protected:
    TextAttachment() = default;
    TextAttachment(const TextAttachment&) = default;
    TextAttachment& operator=(const TextAttachment&) = default;
};

} // namespace lumivarka

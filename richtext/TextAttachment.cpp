/*
 * Tells from a text format alone whether its character stands for an attachment, of which kind,
 * and whether it is a block element.
 */
#include "richtext/TextAttachment.h"

#include "richtext/TextAttributes.h"

namespace lumivarka {

TextAttachment::~TextAttachment() = default;

std::optional<AttachmentKind> attachmentKind(const QTextFormat& format)
{
    if (!format.hasProperty(QTextFormat::ObjectType))
        return std::nullopt;
    const int type = format.intProperty(QTextFormat::ObjectType);
    const int index = type - firstAttachmentObjectType;
    // `abstract` has to stay the last kind, because it is the upper bound of the object types
    // accepted here.
    if (index < 0 || index > static_cast<int>(AttachmentKind::abstract))
        return std::nullopt;
    return static_cast<AttachmentKind>(index);
}

bool isBlockElementRun(const QTextCharFormat& format)
{
    if (!isAttachmentFormat(format))
        return false;
    for (const TextAttribute key : blockElementKeys()) {
        if (hasAttribute(format, key))
            return true;
    }
    return false;
}

} // namespace lumivarka

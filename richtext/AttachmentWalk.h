#pragma once

#include "richtext/AttachmentRegistry.h"
#include "richtext/TextAttachment.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <memory>

namespace lumivarka {

// Visits every attachment character of the text, in text order, with its
// position, character format, paragraph format and attachment. Characters
// whose attachment is not registered are skipped.
template <typename Visit>
void forEachAttachment(const QTextDocument& document, Visit&& visit)
{
    const AttachmentRegistry* registry = AttachmentRegistry::find(&document);
    if (registry == nullptr)
        return;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (!isAttachmentFormat(format))
                continue;
            const std::shared_ptr<TextAttachment> attachment = registry->attachment(format);
            if (attachment == nullptr)
                continue;
            for (int i = 0; i < fragment.length(); ++i)
                visit(fragment.position() + i, format, block.blockFormat(), attachment);
        }
    }
}

} // namespace lumivarka

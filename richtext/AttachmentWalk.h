#pragma once

#include "richtext/AttachmentRegistry.h"
#include "richtext/TextAttachment.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <algorithm>
#include <memory>
#include <optional>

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

// Visits every object character in [from, to) whose format names an
// attachment, registered or not, in text order, with its position, character
// format and the id its format names.
template <typename Visit>
void forEachAttachmentCharacter(const QTextDocument& document, int from, int to, Visit&& visit)
{
    if (from >= to)
        return;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = fragment.position();
            const int end = start + fragment.length();
            if (end <= from || start >= to)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            const std::optional<AttachmentID> id = attachmentID(format);
            if (!id)
                continue;
            const QString text = fragment.text();
            for (int i = std::max(start, from); i < std::min(end, to); ++i) {
                if (text.at(i - start) == QChar::ObjectReplacementCharacter)
                    visit(i, format, *id);
            }
        }
    }
}

} // namespace lumivarka

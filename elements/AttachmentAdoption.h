#pragma once

// Attachment adoption: before a freshly rendered text replaces the editor's
// text, every block element of the fresh text that has an identical twin in
// the current text takes over the current attachment object, so that its view
// state, a code cell's output and run state and collapsed states survive the
// re-render. The taken-over object first receives the fresh object's
// numbering, labels and rendering context. Changed elements stay new objects.
//
// Twins are found by signature (kind and the content the manuscript holds);
// equal twins pair up in text order, first come first served. Inline chips
// and math are never adopted. Main thread.

#include "editor/AttachmentAdopter.h"
#include "richtext/TextAttachment.h"

#include <QString>

#include <optional>

class QTextDocument;

namespace lumivarka {

class StyledText;

// The signature that makes two attachments twins; none for attachments that
// are never adopted.
std::optional<QString> adoptionSignature(const TextAttachment& attachment);

// Copies what the fresh render decides (numbers, labels, context) onto the
// adopted object; nothing when the two are of different kinds.
void carryRenderedState(const TextAttachment& fresh, TextAttachment& adopted);

// Replaces the block attachments of `fresh` by their twins of `current`.
void adoptAttachments(const QTextDocument& current, StyledText& fresh);

class ElementAttachmentAdopter final : public AttachmentAdopter {
public:
    void adoptAttachments(const QTextDocument& current, StyledText& rendered) override;
};

} // namespace lumivarka

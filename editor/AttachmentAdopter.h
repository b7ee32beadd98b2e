#pragma once

// AttachmentAdopter — hands the attachment objects of the current text over to
// a freshly rendered text whose attachments show the same content, so that
// element views survive a re-render. Implemented by the element layer and
// handed to the editor's text core (MarkdownTextCore::setAttachmentAdopter).
// Main thread.

class QTextDocument;

namespace lumivarka {

class StyledText;

class AttachmentAdopter {
public:
    virtual ~AttachmentAdopter() = default;
    virtual void adoptAttachments(const QTextDocument& current, StyledText& rendered) = 0;
};

} // namespace lumivarka

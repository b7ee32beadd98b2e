#pragma once

// InlineMathSession — the editing session of an inline math chip, as far as
// the editor's notification tests need it: which attachment it edits.
// Registered on the window's EditorProviderRegistry while a session is open.
// Main thread.

#include <memory>

namespace lumivarka {

class TextAttachment;

class InlineMathSession {
public:
    virtual ~InlineMathSession() = default;
    virtual std::shared_ptr<TextAttachment> editedAttachment() const = 0;
};

} // namespace lumivarka

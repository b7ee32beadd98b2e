#pragma once

// ElementNotificationEffect — what an element view, the code execution or the
// package drawer does when one of the element notifications it posts arrives
// for this editor. Registered on the window's EditorProviderRegistry under
// the notification's name, one effect per name. The editor calls it once the
// notification passed its test (it is about this editor's paper or text), with
// the attachment it is about (none for a paper's package requests), before
// the editor's own share of the work (syncing, removing or moving the block).
// Main thread.

#include <memory>

namespace lumivarka {

struct Notification;
class TextAttachment;

class ElementNotificationEffect {
public:
    virtual ~ElementNotificationEffect() = default;
    virtual void apply(const Notification& notification, const std::shared_ptr<TextAttachment>& attachment) = 0;
};

} // namespace lumivarka

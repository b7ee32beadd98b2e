#pragma once

// ElementObservers — the editor's observations of the notifications that
// the element views, the code execution, the package drawer, the runtime
// settings, the document and the look post for an editor, registered in
// one go; each handler first makes sure the notification is about this
// editor's paper or text. The effects that the element views, the code
// execution and the package drawer register (ElementNotificationEffect.h)
// run before the editor's own share of the work; without one only that
// share happens. The observations end with this object.
//
// Owned by the MarkdownTextViewCoordinator; main thread only, but for the
// flush request, which may come from any thread.

#include "platform/NotificationCenter.h"
#include "richtext/StyledText.h"
#include "richtext/TextStorage.h"

#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace lumivarka {

class MarkdownTextViewCoordinator;
class TextAttachment;

class ElementObservers {
public:
    explicit ElementObservers(MarkdownTextViewCoordinator& coordinator);
    ~ElementObservers();
    ElementObservers(const ElementObservers&) = delete;
    ElementObservers& operator=(const ElementObservers&) = delete;

    void registerObservers();
    // Ends every observation (before the parts they reach go).
    void clear() { m_observations.clear(); }

    // Whether the notification's object is an attachment of this editor: an
    // element view is hosted for it, the inline math session edits it, or it
    // occurs in the text.
    bool ownsNotificationAttachment(const Notification& notification) const;
    // The container that the element layer registered for the block, when
    // its view exists.
    QWidget* elementContainer(const std::shared_ptr<TextAttachment>& attachment) const;
    // The first position of the attachment's character in the text.
    std::optional<int> attachmentLocation(const std::shared_ptr<TextAttachment>& attachment) const;

private:
    // The element when a caption or table field edit began: its character,
    // holding a copy of the element that the edit in place leaves alone.
    struct ElementFieldEditSnapshot {
        std::weak_ptr<TextAttachment> attachment;
        StyledText element;
        TextRange selection;
    };
    void beginElementFieldEdit(const std::shared_ptr<TextAttachment>& attachment);
    void endElementFieldEdit(const std::shared_ptr<TextAttachment>& attachment, const QString& actionName);

    MarkdownTextViewCoordinator& m_coordinator;
    std::optional<ElementFieldEditSnapshot> m_elementFieldEditSnapshot;
    std::vector<NotificationCenter::Observation> m_observations;
};

} // namespace lumivarka

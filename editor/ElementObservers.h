#pragma once

// ElementObservers — how an editor answers the requests of its own element
// views (ElementRequest.h: the text view hands them here) and the one
// notification every editor hears, the runtime settings' change (a change of
// this paper's runtime alone comes through the coordinator's
// runtimeConfigurationChanged()). A request acts only on an attachment that
// is in this editor's text (or that its inline math session edits); the
// effect a subsystem registered for the action runs before the editor's own
// share of the work (syncing, undo steps, removing or moving the block).
// The observations end with clear() or this object.
//
// Owned by the MarkdownTextViewCoordinator; main thread only.

#include "editor/ElementRequest.h"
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

class ElementObservers final : public ElementRequestSink {
public:
    explicit ElementObservers(MarkdownTextViewCoordinator& coordinator);
    ~ElementObservers() override;
    ElementObservers(const ElementObservers&) = delete;
    ElementObservers& operator=(const ElementObservers&) = delete;

    void registerObservers();
    // Ends every observation (before the parts they reach go).
    void clear() { m_observations.clear(); }

    void elementRequested(const ElementRequest& request) override;
    void elementExitRequested(QWidget& container) override;

    // The container that the element layer registered for the block, when
    // its view exists.
    QWidget* elementContainer(const std::shared_ptr<TextAttachment>& attachment) const;
    // The first position of the attachment's character in the text.
    std::optional<int> attachmentLocation(const std::shared_ptr<TextAttachment>& attachment) const;

private:
    // Whether the attachment is one of this editor's: the inline math
    // session edits it, or it occurs in the text (where a hosted view stands
    // over it).
    bool holdsAttachment(const std::shared_ptr<TextAttachment>& attachment) const;
    // The editor's own share of a request that passed.
    void applyShare(const ElementRequest& request);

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

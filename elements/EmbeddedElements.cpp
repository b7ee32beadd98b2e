#include "elements/EmbeddedElements.h"

#include "editor/ElementViewHost.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "elements/AbstractContainerView.h"
#include "elements/CodeBlockContainerView.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/CodeBlockTextAttachment.h"

namespace lumivarka {

EmbeddedElements::EmbeddedElements(MarkdownTextView* editor)
    : QObject(editor)
    , m_coordinator(editor->coordinator())
{
    PaperColumnTextView* textView = editor->textView();
    MarkdownTextViewCoordinator* coordinator = editor->coordinator();
    ElementViewHost& host = textView->elementViewHost();
    QPointer<PaperColumnTextView> guardedText(textView);

    host.registerProvider(
        AttachmentKind::codeBlock,
        [guardedText](const std::shared_ptr<TextAttachment>& attachment) -> QWidget* {
            auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment);
            if (cell == nullptr)
                return nullptr;
            auto* view = new CodeBlockContainerView(cell);
            view->setEditable(guardedText == nullptr || !guardedText->isReadOnly());
            return view;
        },
        ElementViewSizing::followsView);
    host.registerProvider(
        AttachmentKind::abstract,
        [guardedText](const std::shared_ptr<TextAttachment>& attachment) -> QWidget* {
            auto abstract = std::dynamic_pointer_cast<AbstractTextAttachment>(attachment);
            if (abstract == nullptr)
                return nullptr;
            auto* view = new AbstractContainerView(abstract);
            view->setEditable(guardedText == nullptr || !guardedText->isReadOnly());
            return view;
        },
        ElementViewSizing::followsView);

    coordinator->core().setAttachmentAdopter(&m_adopter);
    connect(
        coordinator, &MarkdownTextViewCoordinator::selectedBlockChanged, this, [this, guardedText](QWidget* container) {
            if (guardedText != nullptr)
                m_ring.update(container, false, *guardedText);
        });
}

EmbeddedElements::~EmbeddedElements()
{
    if (m_coordinator != nullptr)
        m_coordinator->core().setAttachmentAdopter(nullptr);
}

} // namespace lumivarka

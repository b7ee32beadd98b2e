/*
 * Sets up one editor's block elements in the constructor: a view factory for each attachment kind
 * on the text view's host, providers on the controller's registry, and the adopter on the text
 * core. After that it mostly waits, while taps on references go to the reveal and block selection
 * changes go to the ring. The ring always gets the stored chips-only flag too, so a selection
 * change and a flag change lead to the same update call. The adopter is the one piece taken back
 * by hand at the end.
 */
#include "elements/EmbeddedElements.h"

#include "formkit/PaperMotion.h"

#include "editor/EditorController.h"
#include "editor/ElementViewHost.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextView.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "elements/AbstractContainerView.h"
#include "elements/CodeBlockContainerView.h"
#include "elements/FigureContainerView.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/CodeBlockTextAttachment.h"
#include "richtext/FigureTextAttachment.h"

namespace lumivarka {

// The editor must already have its coordinator and text view, because both are used during
// construction. The helpers all get the same coordinator.
EmbeddedElements::EmbeddedElements(MarkdownTextView* editor)
    : QObject(editor)
    , m_coordinator(editor->coordinator())
    , m_insertion(editor->coordinator())
    , m_handlers(editor->coordinator())
    , m_reveal(editor->coordinator())
    , m_moveSlide(editor->coordinator())
    , m_figureOutputs(editor->coordinator())
{
    // The user's wish for less movement holds for the slide of moved blocks
    // too, also when it changes while the paper is open.
    m_moveSlide.setReduceMotion(paperMotion().reduceMotion);
    connect(&MotionPreference::shared(), &MotionPreference::changed, this,
        [this](PaperMotion motion) { m_moveSlide.setReduceMotion(motion.reduceMotion); });
    PaperColumnTextView* textView = editor->textView();
    MarkdownTextViewCoordinator* coordinator = editor->coordinator();
    ElementViewHost& host = textView->elementViewHost();
    // The factories are kept by the host and run later, so they hold a guarded pointer, which
    // reads null once the text view is gone.
    QPointer<PaperColumnTextView> guardedText(textView);

    host.registerProvider(
        AttachmentKind::codeBlock,
        [guardedText](const std::shared_ptr<TextAttachment>& attachment) -> QWidget* {
            // The registered kind does not fix the C++ class, so the cast decides; an attachment
            // of another class gets no view. The two factories below follow the same pattern.
            auto cell = std::dynamic_pointer_cast<CodeBlockTextAttachment>(attachment);
            if (cell == nullptr)
                return nullptr;
            auto* view = new CodeBlockContainerView(cell);
            followEditability(*view, guardedText);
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
            followEditability(*view, guardedText);
            return view;
        },
        ElementViewSizing::followsView);

    host.registerProvider(
        AttachmentKind::figure,
        [guardedText](const std::shared_ptr<TextAttachment>& attachment) -> QWidget* {
            auto figure = std::dynamic_pointer_cast<FigureTextAttachment>(attachment);
            if (figure == nullptr)
                return nullptr;
            auto* view = new FigureContainerView(figure);
            followEditability(*view, guardedText);
            return view;
        },
        ElementViewSizing::followsView);

    // Without a controller there is no registry and the providers are skipped, but adoption,
    // reference taps and the ring below still work.
    if (EditorController* controller = coordinator->controller()) {
        EditorProviderRegistry& registry = controller->providers();
        m_registrations.push_back(registry.add<BlockInsertionProvider>(m_insertion));
        m_handlers.registerOn(registry, m_registrations);
        m_figureOutputs.registerOn(registry, m_registrations);
        m_registrations.push_back(registry.add<ScrollTargetProvider>(m_reveal));
        m_registrations.push_back(registry.add<ElementMoveSlide>(m_moveSlide));
    }

    // The core gets a plain pointer to a member of this object, which is why the destructor has to
    // clear it.
    coordinator->core().setAttachmentAdopter(&m_adopter);
    connect(textView, &PaperColumnTextView::referenceTapped, &m_reveal, &ElementReveal::revealReferenceTarget);
    // The flag is read when the signal arrives, so the value set last applies to the newly
    // selected block.
    connect(
        coordinator, &MarkdownTextViewCoordinator::selectedBlockChanged, this, [this, guardedText](QWidget* container) {
            if (guardedText != nullptr)
                m_ring.update(container, m_chipsOnlySelection, *guardedText);
        });
}

void EmbeddedElements::setChipsOnlySelection(bool chipsOnly)
{
    // Stored before the early return, so that the next block selection uses it even when there is
    // no text view now.
    m_chipsOnlySelection = chipsOnly;
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr)
        return;
    // Passing back the block already ringed changes the flag alone and leaves the ring where it
    // is.
    m_ring.update(m_ring.ringed(), chipsOnly, *m_coordinator->textView());
}

EmbeddedElements::~EmbeddedElements()
{
    // Runs while the members still exist; they are destroyed only after this body, the registry
    // receipts first.
    if (m_coordinator != nullptr)
        m_coordinator->core().setAttachmentAdopter(nullptr);
}

} // namespace lumivarka

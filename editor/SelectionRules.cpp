/*
 * Keeps the selection in permitted places and brings what depends on it up to date. A proposed
 * selection is corrected in willChangeSelection() before it applies; selectionDidChange() then
 * follows with the comment badge, the ringed block, the typing attributes and the mirrored state.
 * Two pieces of state last between calls: the container now ringed, and the place of a temporary
 * gap paragraph, which stays only while the caret rests in it. That paragraph is kept out of the
 * undo history, so it may be removed without a step only while the recorder still knows it as
 * scaffolding.
 */
#include "editor/SelectionRules.h"

#include "editor/BlockElements.h"
#include "editor/ControllerMirroring.h"
#include "editor/EditorComments.h"
#include "editor/EditorComputeState.h"
#include "editor/EditorController.h"
#include "editor/ElementViewHost.h"
#include "editor/ListMarkerEditing.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"
#include "editor/TextUndoRecorder.h"
#include "model/ComputeLanguage.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/InlineStyling.h"

#include <QKeyEvent>
#include <QTextDocument>

namespace lumivarka {

SelectionRules::SelectionRules(MarkdownTextViewCoordinator& coordinator)
    : m_coordinator(coordinator)
{
}

void SelectionRules::selectionDidChange()
{
    if (m_transientGapParagraph.has_value() && m_coordinator.textView() != nullptr) {
        if (m_coordinator.textView()->selection() != TextRange{*m_transientGapParagraph, 0})
            removeTransientGapParagraph();
    }
    m_coordinator.comments().updateCommentBadge();
    refreshBlockSelection(std::nullopt);
    m_coordinator.sync().endTyping();
    refreshCaretTypingAttributes();
    m_coordinator.mirroring().refresh();
}

// Works for a bare caret only; during a load or with characters selected, the typing attributes
// stay as they are.
void SelectionRules::refreshCaretTypingAttributes()
{
    if (m_coordinator.inputs().isLoading() || m_coordinator.textView() == nullptr)
        return;
    const TextRange selection = m_coordinator.textView()->selection();
    if (selection.length != 0)
        return;
    if (const std::optional<AttributeSet> attributes
        = typingAttributes(m_coordinator.core().document(), selection.location, m_coordinator.core().theme))
        m_coordinator.textView()->setTypingAttributes(*attributes);
}

// The list marker rule comes first and its result feeds the second correction, so the order
// matters. With no key being handled the move counts as the pointer's; keys that go to the start
// of a line, block or document are told apart from other keys.
TextRange SelectionRules::willChangeSelection(std::optional<TextRange> previous, TextRange proposed)
{
    if (m_coordinator.textView() == nullptr)
        return proposed;
    CaretTravel travel = CaretTravel::pointer;
    if (const QKeyEvent* key = m_coordinator.textView()->keyBeingHandled()) {
        const bool lineStart = key->matches(QKeySequence::MoveToStartOfLine)
            || key->matches(QKeySequence::MoveToStartOfBlock) || key->matches(QKeySequence::MoveToStartOfDocument);
        travel = lineStart ? CaretTravel::lineStartKey : CaretTravel::otherKey;
    }
    const TextRange offMarkers = selectionOffListMarkers(m_coordinator.core().document(), previous, proposed, travel);
    return correctedSelection(m_coordinator.core().document(), previous, offMarkers,
        m_coordinator.textView()->isHandlingKeyboardNavigation());
}

void SelectionRules::refreshBlockSelection(std::optional<bool> focused)
{
    if (m_coordinator.textView() == nullptr)
        return;
    const QWidget* window = m_coordinator.textView()->window();
    // A caller in the middle of a focus change can pass the new state in. Otherwise the window's
    // own focus widget decides, which Qt remembers while another window is active, so the ring
    // does not go out on a switch of windows.
    const bool hasFocus = focused.value_or(
        window != nullptr && window->focusWidget() != nullptr && window->focusWidget() == m_coordinator.textView());
    QWidget* container = nullptr;
    const TextRange selection = m_coordinator.textView()->selection();
    if (hasFocus && selectedBlockAttachment(m_coordinator.core().document(), selection) != nullptr)
        container = m_coordinator.elementContainerAt(selection.location);
    // The signal is sent only when the ringed container changes, not on each caret move.
    if (container == m_ringedContainer)
        return;
    m_ringedContainer = container;
    Q_EMIT m_coordinator.selectedBlockChanged(container);
}

// Only takes a ring away, once the selection no longer holds a block; it does not look for another
// container to ring.
void SelectionRules::pruneRingedContainer()
{
    if (m_ringedContainer != nullptr && m_coordinator.textView() != nullptr
        && selectedBlockAttachment(m_coordinator.core().document(), m_coordinator.textView()->selection()) == nullptr) {
        m_ringedContainer = nullptr;
        Q_EMIT m_coordinator.selectedBlockChanged(nullptr);
    }
}

// The gap is noted as one character, its paragraph break. Passing no location only forgets the
// place and leaves the text alone.
void SelectionRules::setTransientGapParagraph(std::optional<int> location)
{
    m_transientGapParagraph = location;
    if (location.has_value() && m_coordinator.textView() != nullptr)
        m_coordinator.textView()->undoRecorder().noteScaffolding({*location, 1});
}

void SelectionRules::removeTransientGapParagraph()
{
    if (!m_transientGapParagraph.has_value())
        return;
    const int gap = *m_transientGapParagraph;
    // Cleared before the text and selection change below, so that a call coming back through
    // selectionDidChange() finds no gap to remove.
    m_transientGapParagraph.reset();
    if (m_coordinator.textView() == nullptr || !isTransientGap(m_coordinator.core().document(), gap))
        return;
    // Written into, or taken into a step some other way: the paragraph is
    // in the undo history now, and a removal without a step would leave the
    // steps after it pointing one character off.
    TextUndoRecorder& recorder = m_coordinator.textView()->undoRecorder();
    if (recorder.scaffolding() != TextRange{gap, 1})
        return;
    const TextRange selection = m_coordinator.textView()->selection();
    recorder.forgetScaffolding();
    // The paragraph was never recorded as a step, so its removal must not become one either.
    recorder.disableRegistration();
    const bool removed = m_coordinator.replaceProgrammatically(gap, 1, QString());
    recorder.enableRegistration();
    if (!removed)
        return;
    const int length = textLength(m_coordinator.core().document());
    // A selection beyond the gap moves back by the removed character: with the gap at 10, a caret
    // at 25 goes to 24 and one at 4 stays.
    m_coordinator.textView()->setSelection(
        {std::min(selection.location - (gap < selection.location ? 1 : 0), length), selection.length});
    m_coordinator.scheduleMarkdownSync(false);
}

// Finds the element by asking for the container at each attachment, then selects that attachment's
// single character. A null container is refused at the start, as it could otherwise match an
// attachment that has no container.
void SelectionRules::elementExitRequested(const QObject* container)
{
    if (container == nullptr || !container->isWidgetType() || m_coordinator.textView() == nullptr)
        return;
    const QTextDocument& document = m_coordinator.core().document();
    for (const TextRange& range : attachmentRanges(document, {0, textLength(document)})) {
        if (m_coordinator.elementContainerAt(range.location) != container)
            continue;
        // Focus comes before the selection, because refreshBlockSelection() rings a block only
        // while the text view has the focus.
        m_coordinator.textView()->setFocus(Qt::OtherFocusReason);
        m_coordinator.textView()->setSelection({range.location, 1});
        m_coordinator.textView()->scrollRangeToVisible({range.location, 1});
        return;
    }
}

} // namespace lumivarka

// The coordinator as the text view's delegate beyond the editing road:
// selection changes and their correction around block elements, the gap
// paragraph, the exit from an element's editor, the compute runtime's
// configuration (MarkdownTextViewCoordinator.h).

#include "editor/BlockElements.h"
#include "editor/EditorComments.h"
#include "editor/EditorComputeState.h"
#include "editor/EditorController.h"
#include "editor/EditorNotificationPayloads.h"
#include "editor/ElementViewHost.h"
#include "editor/ListMarkerEditing.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/TextUndoRecorder.h"
#include "model/ComputeLanguage.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/InlineStyling.h"

#include <QKeyEvent>
#include <QTextDocument>

namespace lumivarka {

void MarkdownTextViewCoordinator::selectionDidChange()
{
    // The gap paragraph lasts only while an empty caret sits exactly at its position. A range that
    // merely starts there counts as leaving it, so the paragraph is taken out again.
    if (m_transientGapParagraph.has_value() && m_textView != nullptr) {
        if (m_textView->selection() != TextRange{*m_transientGapParagraph, 0})
            removeTransientGapParagraph();
    }
    updateCommentAffordance();
    // No focus state is passed here, so the call works it out from the window.
    refreshBlockSelection(std::nullopt);
    if (m_controller != nullptr)
        m_controller->setIsTyping(false);
    m_typingTask.cancel();
    refreshCaretTypingAttributes();
    refreshControllerState();
}

void MarkdownTextViewCoordinator::refreshCaretTypingAttributes()
{
    if (m_isLoading || m_textView == nullptr)
        return;
    // Only a caret takes its typing attributes from the text around it; with a range selected the
    // view keeps the ones it has.
    const TextRange selection = m_textView->selection();
    if (selection.length != 0)
        return;
    if (const std::optional<AttributeSet> attributes
        = typingAttributes(m_core->document(), selection.location, m_core->theme))
        m_textView->setTypingAttributes(*attributes);
}

TextRange MarkdownTextViewCoordinator::willChangeSelection(std::optional<TextRange> previous, TextRange proposed)
{
    if (m_textView == nullptr)
        return proposed;
    // With no key event in progress the move counts as a pointer move. Of the keys, those that go
    // to the start of a line, block or document are told apart from the rest, because the list
    // marker correction takes the kind of travel into account.
    CaretTravel travel = CaretTravel::pointer;
    if (const QKeyEvent* key = m_textView->keyBeingHandled()) {
        const bool lineStart = key->matches(QKeySequence::MoveToStartOfLine)
            || key->matches(QKeySequence::MoveToStartOfBlock) || key->matches(QKeySequence::MoveToStartOfDocument);
        travel = lineStart ? CaretTravel::lineStartKey : CaretTravel::otherKey;
    }
    // The two corrections run in sequence: the range is first moved off list markers, and that
    // result, not the raw proposal, is then corrected around block elements. The second step has
    // the last word on the selection.
    const TextRange offMarkers = selectionOffListMarkers(m_core->document(), previous, proposed, travel);
    return correctedSelection(m_core->document(), previous, offMarkers, m_textView->isHandlingKeyboardNavigation());
}

void MarkdownTextViewCoordinator::refreshBlockSelection(std::optional<bool> focused)
{
    if (m_textView == nullptr)
        return;
    const QWidget* window = m_textView->window();
    // A caller that already knows the focus state passes it in and it wins. Otherwise the window's
    // focus widget is compared with the text view; Qt keeps that widget while the window is
    // inactive, so switching windows does not by itself drop the ring.
    const bool hasFocus = focused.value_or(
        window != nullptr && window->focusWidget() != nullptr && window->focusWidget() == m_textView);
    QWidget* container = nullptr;
    const TextRange selection = m_textView->selection();
    if (hasFocus && selectedBlockAttachment(m_core->document(), selection) != nullptr)
        container = elementContainerAt(selection.location);
    // The signal goes out only when the container differs from the last one announced. A null
    // container is announced too and means that no block is selected any more.
    if (container == m_ringedContainer)
        return;
    m_ringedContainer = container;
    Q_EMIT selectedBlockChanged(container);
}

void MarkdownTextViewCoordinator::removeTransientGapParagraph()
{
    if (!m_transientGapParagraph.has_value())
        return;
    const int gap = *m_transientGapParagraph;
    // The position is copied and the member cleared before the text is edited, so a selection
    // change during the edit finds no gap and cannot start a second removal.
    m_transientGapParagraph.reset();
    // The text may have changed since the position was stored, so the character is deleted only if
    // it still passes as a transient gap.
    if (m_textView == nullptr || !isTransientGap(m_core->document(), gap))
        return;
    const TextRange selection = m_textView->selection();
    TextUndoRecorder& recorder = m_textView->undoRecorder();
    // The removal leaves no undo step. Registration is switched on again before the result is
    // looked at, so the early return on failure cannot leave it off.
    recorder.disableRegistration();
    const bool removed = replaceProgrammatically(gap, 1, QString());
    recorder.enableRegistration();
    if (!removed)
        return;
    const int length = textLength(m_core->document());
    // A selection behind the gap moves back by the one removed character: with the gap at 10, a
    // selection at 25 goes to 24, while one at 10 or 4 stays. The minimum keeps the start inside
    // the shortened text.
    m_textView->setSelection(
        {std::min(selection.location - (gap < selection.location ? 1 : 0), length), selection.length});
    scheduleMarkdownSync(false);
}

void MarkdownTextViewCoordinator::updateCommentAffordance()
{
    m_comments->updateCommentBadge();
}

QWidget* MarkdownTextViewCoordinator::elementContainerAt(int position) const
{
    if (m_textView == nullptr)
        return nullptr;
    // The element is found through the attachment id in the character format, so a position in
    // ordinary text gives null.
    const std::optional<AttachmentID> id = attachmentID(characterFormatAt(m_core->document(), position));
    return id.has_value() ? m_textView->elementViewHost().view(*id) : nullptr;
}

void MarkdownTextViewCoordinator::elementExitRequested(const QObject* container)
{
    if (container == nullptr || !container->isWidgetType() || m_textView == nullptr)
        return;
    const QTextDocument& document = m_core->document();
    // The container does not know its place in the text, so each attachment is looked up until one
    // leads back to this widget.
    for (const TextRange& range : attachmentRanges(document, {0, textLength(document)})) {
        if (elementContainerAt(range.location) != container)
            continue;
        // Focus comes before the selection: refreshBlockSelection rings a block only when the text
        // view has focus, so a selection change handled earlier would find no block to ring.
        m_textView->setFocus(Qt::OtherFocusReason);
        m_textView->setSelection({range.location, 1});
        m_textView->scrollRangeToVisible({range.location, 1});
        return;
    }
}

void MarkdownTextViewCoordinator::runtimeConfigurationChanged(const Notification& notification)
{
    const auto change = notifications::RuntimeConfigurationChanged::decode(notification);
    if (!change.concerns(m_documentID))
        return;
    // A change that names a language resets that language alone and leaves the others as they are;
    // one without a language resets the whole compute state.
    if (change.language.has_value()) {
        if (m_computeState != nullptr)
            m_computeState->resetLanguage(*change.language);
        return;
    }
    resetComputeState();
}

} // namespace lumivarka

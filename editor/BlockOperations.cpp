#include "editor/BlockOperations.h"

#include "editor/BlockElements.h"
#include "editor/CodeRunProvider.h"
#include "editor/ControllerMirroring.h"
#include "editor/EditorController.h"
#include "editor/EditorProviderRegistry.h"
#include "editor/ElementMoveSlide.h"
#include "editor/ElementObservers.h"
#include "editor/ElementRequest.h"
#include "editor/ElementViewHost.h"
#include "editor/EmbeddedElementContainer.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/PaperInputs.h"
#include "editor/SelectionRules.h"
#include "editor/TextUndoRecorder.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/BlockMoves.h"
#include "richtext/EditingHelpers.h"
#include "richtext/ParagraphQueries.h"
#include "richtext/TextAttachment.h"

#include <QApplication>
#include <QEasingCurve>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>
#include <optional>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

ElementMoveSlide* moveSlide(const MarkdownTextViewCoordinator& coordinator)
{
    const EditorController* controller = coordinator.controller();
    return controller != nullptr ? controller->providers().get<ElementMoveSlide>() : nullptr;
}

bool isAbstract(const std::shared_ptr<TextAttachment>& attachment)
{
    return std::dynamic_pointer_cast<AbstractTextAttachment>(attachment) != nullptr;
}

// Scrolls `range` into view over 0.15 s, so the eye can follow a block that
// moved.
void scrollSmoothlyToVisible(PaperColumnTextView& view, TextRange range)
{
    QScrollBar* bar = view.verticalScrollBar();
    const int from = bar->value();
    view.scrollRangeToVisible(range);
    const int to = bar->value();
    if (from == to)
        return;
    bar->setValue(from);
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(150);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(from);
    animation->setEndValue(to);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// The block element selected in an editable view: `range`, or the view's own
// selection when none is given. Nothing in a read-only view, which changes no
// block whatever the key.
struct SelectedBlock {
    PaperColumnTextView* view = nullptr;
    std::shared_ptr<TextAttachment> block;
};

std::optional<SelectedBlock> selectedEditableBlock(
    MarkdownTextViewCoordinator& coordinator, std::optional<TextRange> range = std::nullopt)
{
    PaperColumnTextView* view = coordinator.textView();
    if (view == nullptr || view->isReadOnly())
        return std::nullopt;
    std::shared_ptr<TextAttachment> block
        = selectedBlockAttachment(coordinator.core().document(), range.value_or(view->selection()));
    if (block == nullptr)
        return std::nullopt;
    return SelectedBlock{view, std::move(block)};
}

// A text that ends with a block element ends with an empty paragraph after
// it, where the caret goes to write below the block (reading a paper ends it
// so). A move that reaches the text's end keeps to that: the empty paragraph
// comes when a block becomes the last paragraph and goes when the block it
// stood after is last no more; otherwise the text on screen would end other
// than the same paper read again.
void keepEndingParagraph(const QTextDocument& text, BlockMoveEdit& edit, const AttributeSet& body)
{
    const int length = textLength(text);
    if (edit.range.end() != length)
        return;
    const StyledRun* last = edit.replacement.lastRun();
    if (last == nullptr)
        return;
    if (last->attachment != nullptr && isBlockElementRun(last->format)) {
        edit.replacement.append(u"\n", body.character, body.paragraph);
        return;
    }
    const QString& characters = edit.replacement.text();
    const qsizetype size = characters.size();
    const bool endedAfterBlock = length >= 2 && isLineFeedAt(text, length - 1) && blockAttachmentAt(text, length - 2);
    if (!endedAfterBlock || size < 2 || !characters.endsWith(u'\n'))
        return;
    qsizetype runStart = 0;
    for (const StyledRun& run : edit.replacement.runs()) {
        if (size - 2 < runStart + run.length) {
            if (run.attachment != nullptr && isBlockElementRun(run.format))
                return;
            break;
        }
        runStart += run.length;
    }
    edit.replacement.truncate(size - 1);
}

} // namespace

BlockOperations::BlockOperations(MarkdownTextViewCoordinator& coordinator)
    : m_coordinator(coordinator)
{
}

bool BlockOperations::deleteSelectedBlock(int location, int length)
{
    const std::optional<SelectedBlock> selected = selectedEditableBlock(m_coordinator, TextRange{location, length});
    if (!selected.has_value())
        return false;
    const std::shared_ptr<TextAttachment>& block = selected->block;
    switch (block->kind()) {
    case AttachmentKind::codeBlock:
        // The code execution stops the cell before it goes.
        m_coordinator.observers().elementRequested(
            ElementRequest{.action = ElementAction::codeRemove, .attachment = block});
        break;
    case AttachmentKind::abstract:
        m_coordinator.observers().elementRequested(
            ElementRequest{.action = ElementAction::abstractRemove, .attachment = block});
        break;
    default:
        deleteBlockCharacters(location, 1);
        break;
    }
    return true;
}

bool BlockOperations::runSelectedCodeBlock(int location, int length)
{
    const std::optional<SelectedBlock> selected = selectedEditableBlock(m_coordinator, TextRange{location, length});
    if (!selected.has_value() || selected->block->kind() != AttachmentKind::codeBlock)
        return false;
    if (CodeRunProvider* runs = m_coordinator.provider<CodeRunProvider>())
        runs->runCell(selected->block, CellRunRequest::toggle);
    return true;
}

bool BlockOperations::enterSelectedBlock(int location, int length)
{
    const std::optional<SelectedBlock> selected = selectedEditableBlock(m_coordinator, TextRange{location, length});
    if (!selected.has_value())
        return false;
    PaperColumnTextView* view = selected->view;
    view->scrollRangeToVisible({location, length});
    // The container must stand over its character before it takes the focus.
    view->elementViewHost().updateViews();
    auto* container = dynamic_cast<EmbeddedElementContainer*>(m_coordinator.elementContainerAt(location));
    return container != nullptr && container->focusPrimaryField();
}

bool BlockOperations::moveSelectedBlock(bool down)
{
    const std::optional<SelectedBlock> selected = selectedEditableBlock(m_coordinator);
    if (!selected.has_value())
        return false;
    PaperColumnTextView* view = selected->view;
    const std::shared_ptr<TextAttachment>& block = selected->block;
    moveBlockOneParagraph(block, down, down ? u"Move Down"_s : u"Move Up"_s);
    // Moved or not, the block stays selected and in view.
    if (const std::optional<int> location = m_coordinator.observers().attachmentLocation(block)) {
        view->setSelection({*location, 1});
        scrollSmoothlyToVisible(*view, {*location, 1});
    }
    return true;
}

bool BlockOperations::moveBlockOneParagraph(
    const std::shared_ptr<TextAttachment>& attachment, bool down, const QString& actionName)
{
    PaperColumnTextView* view = m_coordinator.textView();
    if (view == nullptr)
        return false;
    QTextDocument& text = m_coordinator.core().document();
    const std::optional<int> location = m_coordinator.observers().attachmentLocation(attachment);
    if (!location.has_value())
        return false;
    const int length = textLength(text);
    const TextRange paragraph = paragraphRangeAt(text, *location);
    std::optional<TextRange> neighbour;
    if (down && paragraph.end() < length)
        neighbour = paragraphRangeAt(text, paragraph.end());
    else if (!down && paragraph.location > 0)
        neighbour = paragraphRangeAt(text, paragraph.location - 1);
    if (!neighbour.has_value())
        return false;
    // Abstracts stay first: neither past a paragraph that is not one, nor
    // another block among them.
    if (isAbstract(attachment) != isAbstract(blockAttachment(text, neighbour->location))) {
        QApplication::beep();
        return false;
    }
    std::optional<BlockMoveEdit> edit = swapParagraphBlock(text, paragraph, down);
    if (!edit.has_value())
        return false;
    keepEndingParagraph(text, *edit, m_coordinator.inputs().bodyTextAttributes());
    ElementMoveSlide* slide = moveSlide(m_coordinator);
    const std::optional<QRect> frame = slide != nullptr ? slide->elementFrameInTextView(attachment) : std::nullopt;
    if (m_coordinator.sync().hasPending())
        m_coordinator.syncMarkdownNow();
    TextUndoRecorder& recorder = view->undoRecorder();
    // Qt reports the paragraph after the swapped pair as changed too (its
    // paragraph format is set again), so the step's snapshot takes it in;
    // otherwise the recorder finds the edit outside its range and drops the
    // whole undo history.
    const int announcedEnd
        = edit->range.end() < textLength(text) ? paragraphRangeAt(text, edit->range.end()).end() : edit->range.end();
    recorder.beginEdit(edit->range.location, announcedEnd);
    const bool moved
        = m_coordinator.replaceProgrammatically(edit->range.location, edit->range.length, edit->replacement);
    recorder.endEdit(actionName);
    if (!moved)
        return false;
    view->setSelection({std::clamp(edit->movedBlockLocation, 0, textLength(text)), 0});
    m_coordinator.renumberElementsNow();
    m_coordinator.mirroring().refresh();
    m_coordinator.syncMarkdownNow();
    if (slide != nullptr)
        slide->animateElementMove(attachment, frame);
    return true;
}

bool BlockOperations::deleteBlockCharacters(int location, int length)
{
    PaperColumnTextView* view = m_coordinator.textView();
    if (view == nullptr)
        return false;
    QTextDocument& text = m_coordinator.core().document();
    const int textEnd = textLength(text);
    if (location < 0 || length < 0 || location + length > textEnd)
        return false;
    // The block's paragraph goes with it.
    int from = location;
    int removed = location + length < textEnd && isLineFeedAt(text, location + length) ? length + 1 : length;
    // The last block goes with the empty paragraph after it, and the text
    // then ends with the paragraph before it, as the same paper reads.
    if (from + removed == textEnd && removed > length && from >= 1 && isLineFeedAt(text, from - 1)
        && !(from >= 2 && blockAttachmentAt(text, from - 2))) {
        --from;
        ++removed;
    }
    if (m_coordinator.sync().hasPending())
        m_coordinator.syncMarkdownNow();
    if (!m_coordinator.replaceProgrammatically(from, removed, QString()))
        return false;
    m_coordinator.renumberElementsNow();
    view->setSelection({std::clamp(location, 0, textLength(text)), 0});
    m_coordinator.mirroring().refresh();
    m_coordinator.syncMarkdownNow();
    return true;
}

void BlockOperations::insertTransientGapParagraph(int location)
{
    PaperColumnTextView* view = m_coordinator.textView();
    if (view == nullptr)
        return;
    const QTextDocument& text = m_coordinator.core().document();
    // One gap at a time: the one still open goes first (and with it the
    // character it took, before the new place).
    if (const std::optional<int> open = m_coordinator.selectionRules().transientGapParagraph()) {
        const int before = textLength(text);
        m_coordinator.selectionRules().removeTransientGapParagraph();
        if (*open < location)
            location -= before - textLength(text);
    }
    if (location < 0 || location > textLength(text) || !needsGapParagraph(text, location))
        return;
    const AttributeSet body = m_coordinator.inputs().bodyTextAttributes();
    StyledText paragraph;
    paragraph.append(u"\n", body.character, body.paragraph);
    // The paragraph is scaffolding until the user types into it: no undo step.
    TextUndoRecorder& recorder = view->undoRecorder();
    recorder.disableRegistration();
    const bool inserted = m_coordinator.replaceProgrammatically(location, 0, paragraph);
    recorder.enableRegistration();
    if (!inserted)
        return;
    m_coordinator.selectionRules().setTransientGapParagraph(location);
    view->setTypingAttributes(body);
    view->setSelection({location, 0});
    m_coordinator.scheduleMarkdownSync(false);
}

bool BlockOperations::moveBlockAttachment(const std::shared_ptr<TextAttachment>& attachment, int location)
{
    PaperColumnTextView* view = m_coordinator.textView();
    if (view == nullptr || attachment == nullptr)
        return false;
    QTextDocument& text = m_coordinator.core().document();
    const int length = textLength(text);
    std::optional<int> position;
    for (int index = 0; index < length && !position.has_value(); ++index) {
        if (blockAttachmentAt(text, index) && blockAttachment(text, index) == attachment)
            position = index;
    }
    if (!position.has_value())
        return false;
    const TextRange paragraph = paragraphRangeAt(text, *position);
    int destination = std::clamp(location, 0, length);
    if (const std::optional<int> abstractsEnd = abstractBlockEnd(text))
        destination
            = isAbstract(attachment) ? std::min(destination, *abstractsEnd) : std::max(destination, *abstractsEnd);
    if (destination >= paragraph.location && destination <= paragraph.end())
        return false;
    // Pending typing reaches the paper before the move.
    if (m_coordinator.sync().hasPending())
        m_coordinator.syncMarkdownNow();
    std::optional<BlockMoveEdit> edit = moveBlock(text, paragraph, destination);
    if (!edit.has_value())
        return false;
    keepEndingParagraph(text, *edit, m_coordinator.inputs().bodyTextAttributes());
    ElementMoveSlide* slide = moveSlide(m_coordinator);
    const std::optional<QRect> frame = slide != nullptr ? slide->elementFrameInTextView(attachment) : std::nullopt;
    // The outer scope names the step; the gate's own scope nests inside it.
    TextUndoRecorder& recorder = view->undoRecorder();
    recorder.beginEdit(edit->range.location, edit->range.end());
    const bool moved
        = m_coordinator.replaceProgrammatically(edit->range.location, edit->range.length, edit->replacement);
    recorder.endEdit(u"Move"_s);
    if (!moved)
        return false;
    view->setSelection({std::clamp(edit->movedBlockLocation, 0, textLength(text)), 0});
    m_coordinator.renumberElementsNow();
    m_coordinator.mirroring().refresh();
    m_coordinator.syncMarkdownNow();
    if (slide != nullptr)
        slide->animateElementMove(attachment, frame);
    return true;
}

} // namespace lumivarka

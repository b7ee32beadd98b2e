// Keys and clicks that make block elements and inline chips behave like
// objects in the column text view (PaperColumnTextView.h), with the
// coordinator's block operations behind them (MarkdownTextViewCoordinator.h):
// a selected block is deleted, run, entered or moved by keys; vertical moves
// lay out ahead so the caret lands where it should in a long text; a click
// selects a chip whole and a double click opens its editor; Control-click
// follows citations and cross-references; a click between two adjacent
// blocks opens an empty paragraph there.
//
// Keys: Ctrl and Alt are the modifiers; Backspace and Delete are the delete keys, Return (not the keypad's Enter)
// runs or enters a block, and Up, Down, Page Up, Page Down, Home and End
// move vertically.

#include "editor/BlockElements.h"
#include "editor/EditorNotificationPayloads.h"
#include "editor/EditorNotifications.h"
#include "editor/ElementViewHost.h"
#include "editor/EmbeddedElementContainer.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/TextUndoRecorder.h"
#include "model/PaperNotifications.h"
#include "platform/NotificationCenter.h"
#include "richtext/AbstractTextAttachment.h"
#include "richtext/AttachmentRegistry.h"
#include "richtext/BlockMoves.h"
#include "richtext/StyledText.h"
#include "richtext/TextAttributes.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

using namespace Qt::StringLiterals;

namespace {

constexpr int layoutAheadCharacters = 4000;

bool isDeleteKey(const QKeyEvent* event)
{
    return event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
}

// Forward, backward, or none for a key that does not move vertically.
std::optional<bool> verticalDirection(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Down:
    case Qt::Key_PageDown:
    case Qt::Key_End:
        return true;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_Home:
        return false;
    default:
        return std::nullopt;
    }
}

bool isAbstract(const std::shared_ptr<TextAttachment>& attachment)
{
    return std::dynamic_pointer_cast<AbstractTextAttachment>(attachment) != nullptr;
}

// The chip an attachment character's format stands for, when it is one.
std::optional<ChipEditKind> chipEditKind(const QTextCharFormat& format)
{
    if (!isAttachmentFormat(format))
        return std::nullopt;
    if (const std::optional<QString> latex = stringAttribute(format, TextAttribute::paperMathLatex))
        return ChipEditKind{ChipEditKind::Kind::math, *latex, hasAttribute(format, TextAttribute::paperEquationNumber)};
    if (stringAttribute(format, TextAttribute::paperValueExpression).has_value()
        && stringAttribute(format, TextAttribute::paperValueLanguage).has_value())
        return ChipEditKind{ChipEditKind::Kind::value, QString(), false};
    if (const std::optional<QString> key = stringAttribute(format, TextAttribute::paperCitationKey))
        return ChipEditKind{ChipEditKind::Kind::citation, *key, false};
    if (const std::optional<QString> id = stringAttribute(format, TextAttribute::paperReferenceID))
        return ChipEditKind{ChipEditKind::Kind::crossRef, *id, false};
    return std::nullopt;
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

} // namespace

// The view

bool PaperColumnTextView::isKeyEquivalent(const QKeyEvent* event) const
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (!modifiers.testFlag(Qt::ControlModifier))
        return false;
    if (event->key() == Qt::Key_R)
        return true;
    if (!modifiers.testFlag(Qt::AltModifier) || (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down))
        return false;
    // Moving a block takes the keys only from a selected block; otherwise
    // the window's shortcuts keep them.
    return dynamic_cast<MarkdownTextViewCoordinator*>(delegate()) != nullptr && !isReadOnly()
        && selectedBlockAttachment(*document(), selection()) != nullptr;
}

bool PaperColumnTextView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && isKeyEquivalent(static_cast<QKeyEvent*>(event))) {
        event->accept();
        return true;
    }
    return QTextEdit::event(event);
}

bool PaperColumnTextView::performKeyEquivalent(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (!modifiers.testFlag(Qt::ControlModifier))
        return false;
    if (event->key() == Qt::Key_R) {
        // Recompute the stale value at the caret, else run everything; the
        // key is the editor's either way.
        if (PaperColumnTextViewDelegate* target = delegate(); target != nullptr && !target->recomputeShortcut())
            target->runAllCodeBlocks();
        return true;
    }
    if (modifiers.testFlag(Qt::AltModifier) && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        auto* coordinator = dynamic_cast<MarkdownTextViewCoordinator*>(delegate());
        return coordinator != nullptr && coordinator->moveSelectedBlock(event->key() == Qt::Key_Down);
    }
    return false;
}

bool PaperColumnTextView::handleBlockKey(QKeyEvent* event)
{
    auto* coordinator = dynamic_cast<MarkdownTextViewCoordinator*>(delegate());
    const TextRange current = selection();
    if (isDeleteKey(event))
        return coordinator != nullptr && coordinator->deleteSelectedBlock(current.location, current.length);
    if (event->key() == Qt::Key_Return) {
        if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            return coordinator != nullptr && coordinator->runSelectedCodeBlock(current.location, current.length);
        return coordinator != nullptr && coordinator->enterSelectedBlock(current.location, current.length);
    }
    if (const std::optional<bool> forward = verticalDirection(event)) {
        navigateVertically(event, *forward);
        return true;
    }
    return false;
}

void PaperColumnTextView::navigateVertically(QKeyEvent* event, bool forward)
{
    // The layout reaches only as far ahead as the move can go, so that the
    // caret lands by lines and pages as laid out, without laying out a whole
    // long text.
    const TextRange before = selection();
    const int length = textLength(*document());
    const int from = forward ? before.end() : std::max(before.location - layoutAheadCharacters, 0);
    const int to = forward ? std::min(before.end() + layoutAheadCharacters, length) : before.location;
    if (from < to) {
        // Asking for a block's rectangle lays the text out up to that block.
        const QTextBlock far = document()->findBlock(forward ? to : from);
        if (far.isValid())
            document()->documentLayout()->blockBoundingRect(far);
    }

    if (isReadOnly()) {
        QTextEdit::keyPressEvent(event);
    } else {
        const int caret = textCursor().position();
        gatedEdit(
            std::nullopt, caret, caret, TextUndoRecorder::EditKind::other, [&] { QTextEdit::keyPressEvent(event); });
    }

    const TextRange after = selection();
    if (after == before || scrollSelectedBlockToVisible())
        return;
    // The moving end of the selection is what the user follows.
    if (after.location != before.location)
        scrollRangeToVisible({after.location, 0});
    else
        scrollRangeToVisible({after.end(), 0});
}

bool PaperColumnTextView::scrollSelectedBlockToVisible()
{
    if (dynamic_cast<MarkdownTextViewCoordinator*>(delegate()) == nullptr)
        return false;
    const TextRange current = selection();
    if (selectedBlockAttachment(*document(), current) == nullptr)
        return false;
    const std::optional<AttachmentID> id = attachmentID(characterFormatAt(*document(), current.location));
    QWidget* container = id.has_value() ? m_elementViews->view(*id) : nullptr;
    if (container == nullptr || container->window() != window())
        return false;
    // The character's rectangle is where the container stands, also while
    // the host keeps an off-screen container hidden.
    const QRect block = m_elementViews->objectRect(current.location).value_or(container->geometry());
    QScrollBar* bar = verticalScrollBar();
    const int visibleHeight = viewport()->height();
    if (visibleHeight >= block.height()) {
        if (block.top() < 0)
            bar->setValue(bar->value() + block.top());
        else if (block.bottom() > visibleHeight)
            bar->setValue(bar->value() + block.bottom() - visibleHeight);
    } else {
        // Taller than the view: its top goes to the top.
        bar->setValue(bar->value() + block.top());
    }
    return true;
}

std::optional<QRect> PaperColumnTextView::glyphRect(int index) const
{
    return m_elementViews->objectRect(index);
}

bool PaperColumnTextView::handleColumnClick(QMouseEvent* event, int clickCount)
{
    const QPoint point = event->position().toPoint();
    const QTextDocument& text = *document();
    const int length = textLength(text);
    const int index = insertionIndexAt(point);
    QList<int> candidates;
    for (const int candidate : {index, index - 1}) {
        if (candidate >= 0 && candidate < length)
            candidates.append(candidate);
    }

    // The badge in a figure's top-right corner.
    for (const int candidate : std::as_const(candidates)) {
        const QTextCharFormat format = characterFormatAt(text, candidate);
        if (!isAttachmentFormat(format) || !intAttribute(format, TextAttribute::paperFigureNumber).has_value())
            continue;
        const std::optional<QRect> glyph = glyphRect(candidate);
        if (glyph.has_value() && glyph->width() > 1) {
            const QRect badge(glyph->x() + glyph->width() - 32, glyph->y() + 8, 24, 24);
            if (badge.contains(point)) {
                Q_EMIT figureTapped({candidate, 1}, point);
                return true;
            }
        }
        break;
    }

    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        for (const int candidate : std::as_const(candidates)) {
            const QTextCharFormat format = characterFormatAt(text, candidate);
            const std::optional<QString> id = stringAttribute(format, TextAttribute::paperReferenceID);
            if (isAttachmentFormat(format) && id.has_value()) {
                Q_EMIT referenceTapped(*id);
                return true;
            }
        }
        for (const int candidate : std::as_const(candidates)) {
            const QTextCharFormat format = characterFormatAt(text, candidate);
            const std::optional<QString> key = stringAttribute(format, TextAttribute::paperCitationKey);
            if (isAttachmentFormat(format) && key.has_value()) {
                Q_EMIT citationTapped(*key);
                return true;
            }
        }
    }

    for (const int candidate : std::as_const(candidates)) {
        const std::optional<ChipEditKind> chip = chipEditKind(characterFormatAt(text, candidate));
        if (!chip.has_value())
            continue;
        setFocus(Qt::MouseFocusReason);
        if (clickCount < 2) {
            setSelection({candidate, 1});
            return true;
        }
        const std::optional<QRect> glyph = glyphRect(candidate);
        const QRect rect = glyph.has_value() && glyph->width() > 0 ? *glyph : QRect(point, QSize(0, 0));
        Q_EMIT chipEditRequested(*chip, {candidate, 1}, rect);
        return true;
    }

    auto* coordinator = dynamic_cast<MarkdownTextViewCoordinator*>(delegate());
    if (isReadOnly() || coordinator == nullptr)
        return false;
    const std::optional<int> gap = gapLocationAt(point);
    if (!gap.has_value())
        return false;
    setFocus(Qt::MouseFocusReason);
    coordinator->insertTransientGapParagraph(*gap);
    return true;
}

std::optional<int> PaperColumnTextView::gapLocationAt(QPoint viewportPoint) const
{
    const QTextDocument& text = *document();
    const int index = insertionIndexAt(viewportPoint);
    std::optional<int> blockIndex;
    for (const int candidate : {index, index - 1}) {
        if (blockAttachmentAt(text, candidate)) {
            blockIndex = candidate;
            break;
        }
    }
    if (!blockIndex.has_value())
        return std::nullopt;
    const std::optional<QRect> glyph = glyphRect(*blockIndex);
    if (!glyph.has_value() || glyph->width() <= 1)
        return std::nullopt;
    // A click on the block's own height belongs to the block.
    if (const std::optional<AttachmentID> id = attachmentID(characterFormatAt(text, *blockIndex))) {
        const QWidget* container = m_elementViews->view(*id);
        if (container != nullptr && container->window() == window()) {
            const QRect bounds = container->geometry();
            if (viewportPoint.y() >= bounds.top() && viewportPoint.y() <= bounds.top() + bounds.height())
                return std::nullopt;
        }
    }
    const TextRange paragraph = paragraphRangeAt(text, *blockIndex);
    const double middle = glyph->y() + glyph->height() / 2.0;
    const int candidate = middle > viewportPoint.y() ? paragraph.location : paragraph.end();
    if (!needsGapParagraph(text, candidate))
        return std::nullopt;
    return candidate;
}

// The coordinator's block operations

bool MarkdownTextViewCoordinator::deleteSelectedBlock(int location, int length)
{
    // A read-only editor deletes nothing, whatever the key.
    if (m_textView == nullptr || m_textView->isReadOnly())
        return false;
    const std::shared_ptr<TextAttachment> block = selectedBlockAttachment(m_core->document(), {location, length});
    if (block == nullptr)
        return false;
    switch (block->kind()) {
    case AttachmentKind::codeBlock:
        // The code execution stops the cell before it goes.
        NotificationCenter::defaultCenter().post(
            notifications::paperCodeRemoveRequested, elementNotificationObject(block));
        break;
    case AttachmentKind::abstract:
        NotificationCenter::defaultCenter().post(notifications::paperAbstractRemove, elementNotificationObject(block));
        break;
    default:
        deleteBlockCharacters(location, 1);
        break;
    }
    return true;
}

bool MarkdownTextViewCoordinator::runSelectedCodeBlock(int location, int length)
{
    if (m_textView == nullptr || m_textView->isReadOnly())
        return false;
    const std::shared_ptr<TextAttachment> block = selectedBlockAttachment(m_core->document(), {location, length});
    if (block == nullptr || block->kind() != AttachmentKind::codeBlock)
        return false;
    NotificationCenter::defaultCenter().post(
        notifications::paperCodeRunRequested, notifications::ElementNotice{block}.object());
    return true;
}

bool MarkdownTextViewCoordinator::enterSelectedBlock(int location, int length)
{
    if (m_textView == nullptr || m_textView->isReadOnly())
        return false;
    const std::shared_ptr<TextAttachment> block = selectedBlockAttachment(m_core->document(), {location, length});
    if (block == nullptr)
        return false;
    m_textView->scrollRangeToVisible({location, length});
    // The container must stand over its character before it takes the focus.
    m_textView->elementViewHost().updateViews();
    auto* container = dynamic_cast<EmbeddedElementContainer*>(elementContainerAt(location));
    return container != nullptr && container->focusPrimaryField();
}

bool MarkdownTextViewCoordinator::moveSelectedBlock(bool down)
{
    if (m_textView == nullptr || m_textView->isReadOnly())
        return false;
    const std::shared_ptr<TextAttachment> block = selectedBlockAttachment(m_core->document(), m_textView->selection());
    if (block == nullptr)
        return false;
    moveBlockOneParagraph(block, down, down ? u"Move Down"_s : u"Move Up"_s);
    // Moved or not, the block stays selected and in view.
    if (const std::optional<int> location = attachmentLocation(block)) {
        m_textView->setSelection({*location, 1});
        scrollSmoothlyToVisible(*m_textView, {*location, 1});
    }
    return true;
}

bool MarkdownTextViewCoordinator::moveBlockOneParagraph(
    const std::shared_ptr<TextAttachment>& attachment, bool down, const QString& actionName)
{
    if (m_textView == nullptr)
        return false;
    QTextDocument& text = m_core->document();
    const std::optional<int> location = attachmentLocation(attachment);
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
    const std::optional<BlockMoveEdit> edit = swapParagraphBlock(text, paragraph, down);
    if (!edit.has_value())
        return false;
    if (m_hasPendingSync)
        syncMarkdownNow();
    TextUndoRecorder& recorder = m_textView->undoRecorder();
    recorder.beginEdit(edit->range.location, edit->range.end());
    const bool moved = replaceProgrammatically(edit->range.location, edit->range.length, edit->replacement);
    recorder.endEdit(actionName);
    if (!moved)
        return false;
    m_textView->setSelection({std::clamp(edit->movedBlockLocation, 0, textLength(text)), 0});
    renumberElementsNow();
    refreshControllerState();
    syncMarkdownNow();
    return true;
}

bool MarkdownTextViewCoordinator::deleteBlockCharacters(int location, int length)
{
    if (m_textView == nullptr)
        return false;
    QTextDocument& text = m_core->document();
    const int textEnd = textLength(text);
    if (location < 0 || length < 0 || location + length > textEnd)
        return false;
    // The block's paragraph goes with it.
    const int removed = location + length < textEnd && isLineFeedAt(text, location + length) ? length + 1 : length;
    if (m_hasPendingSync)
        syncMarkdownNow();
    if (!replaceProgrammatically(location, removed, QString()))
        return false;
    renumberElementsNow();
    m_textView->setSelection({std::clamp(location, 0, textLength(text)), 0});
    refreshControllerState();
    syncMarkdownNow();
    return true;
}

void MarkdownTextViewCoordinator::insertTransientGapParagraph(int location)
{
    if (m_textView == nullptr)
        return;
    const QTextDocument& text = m_core->document();
    if (location < 0 || location > textLength(text) || !needsGapParagraph(text, location))
        return;
    const AttributeSet body = bodyTextAttributes();
    StyledText paragraph;
    paragraph.append(u"\n", body.character, body.paragraph);
    // The paragraph is scaffolding until the user types into it: no undo step.
    TextUndoRecorder& recorder = m_textView->undoRecorder();
    recorder.disableRegistration();
    const bool inserted = replaceProgrammatically(location, 0, paragraph);
    recorder.enableRegistration();
    if (!inserted)
        return;
    m_transientGapParagraph = location;
    m_textView->setTypingAttributes(body);
    m_textView->setSelection({location, 0});
    scheduleMarkdownSync(false);
}

} // namespace lumivarka

// PaperColumnTextView, its keys and clicks that make block elements and inline
// chips behave like objects (PaperColumnTextView.h), with the coordinator's
// block operations behind them (BlockOperations.h):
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
#include "editor/BlockOperations.h"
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
        return coordinator != nullptr && coordinator->blocks().moveSelectedBlock(event->key() == Qt::Key_Down);
    }
    return false;
}

bool PaperColumnTextView::handleBlockKey(QKeyEvent* event)
{
    auto* coordinator = dynamic_cast<MarkdownTextViewCoordinator*>(delegate());
    const TextRange current = selection();
    if (isDeleteKey(event))
        return coordinator != nullptr && coordinator->blocks().deleteSelectedBlock(current.location, current.length);
    if (event->key() == Qt::Key_Return) {
        if (event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
            return coordinator != nullptr
                && coordinator->blocks().runSelectedCodeBlock(current.location, current.length);
        return coordinator != nullptr && coordinator->blocks().enterSelectedBlock(current.location, current.length);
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
        // The caret lands next to a chip also for a click after the end of
        // its line or below the text: only a click on the chip's own width
        // in its line takes the chip. A chip not laid out yet (the paragraph
        // still coming in while a paper is read) has no width to click on.
        const std::optional<QRect> glyph = glyphRect(candidate);
        if (!glyph.has_value())
            continue;
        if (glyph->width() > 0) {
            QTextCursor at(document());
            at.setPosition(candidate);
            const QRect line = cursorRect(at);
            if (point.x() < glyph->left() || point.x() > glyph->right()
                || point.y() < std::min(glyph->top(), line.top())
                || point.y() > std::max(glyph->bottom(), line.bottom()))
                continue;
        }
        setFocus(Qt::MouseFocusReason);
        if (clickCount < 2) {
            setSelection({candidate, 1});
            return true;
        }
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
    coordinator->blocks().insertTransientGapParagraph(*gap);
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

} // namespace lumivarka

#include "inline/ChipSelection.h"

#include "richtext/AttachmentRegistry.h"

#include <QEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace lumivarka {

namespace {

std::shared_ptr<InlineChipAttachment> chipAt(const QTextDocument& document, int position)
{
    const AttachmentRegistry* registry = AttachmentRegistry::find(&document);
    if (registry == nullptr || position < 0 || position >= textLength(document)
        || characterAt(document, position) != QChar::ObjectReplacementCharacter)
        return nullptr;
    return std::dynamic_pointer_cast<InlineChipAttachment>(
        registry->attachment(attributesAt(document, position).character));
}

} // namespace

ChipSelection::ChipSelection(QTextEdit* textView, QObject* parent)
    : QObject(parent)
    , m_textView(textView)
    , m_watched(textView)
{
    if (textView == nullptr)
        return;
    connect(textView, &QTextEdit::selectionChanged, this, &ChipSelection::refresh);
    connect(textView, &QTextEdit::cursorPositionChanged, this, &ChipSelection::refresh);
    textView->installEventFilter(this);
}

ChipSelection::~ChipSelection()
{
    // Chips outlive this object in the text and the clipboard: none may keep
    // drawing as selected.
    for (const SelectedChip& chip : std::as_const(m_selected))
        chip.attachment->isSelected = false;
}

bool ChipSelection::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watched && qobject_cast<QTextEdit*>(watched) != nullptr
        && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        updateChipSelection(event->type() == QEvent::FocusIn);
    return false;
}

void ChipSelection::refresh()
{
    if (m_textView == nullptr)
        return;
    const QWidget* window = m_textView->window();
    updateChipSelection(window != nullptr && window->focusWidget() == m_textView.data());
}

std::optional<TextRange> ChipSelection::currentRange(const SelectedChip& chip) const
{
    const QTextDocument& document = *m_textView->document();
    if (chip.range.end() <= textLength(document) && chipAt(document, chip.range.location) == chip.attachment)
        return chip.range;
    const int length = textLength(document);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int offset = int(fragment.text().indexOf(QChar::ObjectReplacementCharacter));
            if (offset < 0)
                continue;
            const int position = fragment.position() + offset;
            if (position < length && chipAt(document, position) == chip.attachment)
                return TextRange{position, 1};
        }
    }
    return std::nullopt;
}

void ChipSelection::redraw(TextRange range)
{
    QTextCursor cursor(m_textView->document());
    cursor.setPosition(range.location);
    const QRect start = m_textView->cursorRect(cursor);
    cursor.setPosition(range.end());
    const QRect end = m_textView->cursorRect(cursor);
    // The chip sits between the two caret positions; a chip that wraps to
    // the next line is covered by the union of both lines.
    m_textView->viewport()->update(start.united(end).adjusted(-4, -4, 4, 4));
    if (start.top() != end.top())
        m_textView->viewport()->update(
            QRect(0, start.top(), m_textView->viewport()->width(), end.bottom() - start.top() + 1));
}

bool ChipSelection::updateChipSelection(bool focused)
{
    if (m_textView == nullptr || m_textView->document() == nullptr)
        return false;
    const QTextDocument& document = *m_textView->document();
    const QTextCursor cursor = m_textView->textCursor();
    const TextRange selection{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};

    QHash<const InlineChipAttachment*, SelectedChip> next;
    if (focused && selection.length > 0 && selection.end() <= textLength(document)) {
        const QString text = textIn(document, selection);
        for (int i = 0; i < text.size(); ++i) {
            if (text[i] != QChar::ObjectReplacementCharacter)
                continue;
            if (auto chip = chipAt(document, selection.location + i))
                next.insert(chip.get(), SelectedChip{chip, {selection.location + i, 1}});
        }
    }
    for (auto it = m_selected.begin(); it != m_selected.end(); ++it) {
        if (next.contains(it.key()))
            continue;
        it->attachment->isSelected = false;
        if (const std::optional<TextRange> range = currentRange(*it))
            redraw(*range);
    }
    for (auto it = next.begin(); it != next.end(); ++it) {
        if (m_selected.contains(it.key()))
            continue;
        it->attachment->isSelected = true;
        if (const std::optional<TextRange> range = currentRange(*it))
            redraw(*range);
    }
    m_selected = next;

    int chipLength = 0;
    for (const SelectedChip& chip : std::as_const(m_selected))
        chipLength += chip.range.length;
    const bool chipsOnly = !m_selected.isEmpty() && chipLength == selection.length;
    if (chipsOnly != m_chipsOnly) {
        m_chipsOnly = chipsOnly;
        Q_EMIT chipsOnlyChanged(chipsOnly);
    }
    return chipsOnly;
}

} // namespace lumivarka

#include "inline/ChipSelection.h"

#include "richtext/InlineChip.h"

#include <QEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace lumivarka {

namespace {

// The places of the inline chips from `from` up to `to`, in text order. One
// walk over the paragraphs' fragments: looking each chip's format up at its
// place stepped over the paragraph from its nearer end for every chip, which
// a selection across a paragraph of many thousands of chips (or one kept
// while such a paragraph is read in) paid for with minutes.
QList<int> chipsBetween(const QTextDocument& document, const AttachmentRegistry& registry, int from, int to)
{
    QList<int> chips;
    to = std::min(to, textLength(document));
    if (to <= from)
        return chips;
    for (QTextBlock block = document.findBlock(from); block.isValid() && block.position() < to; block = block.next()) {
        for (const auto& [fragment, start] : fragmentsIn(block, from, to)) {
            const QTextCharFormat format = fragment.charFormat();
            if (!isAttachmentFormat(format))
                continue;
            const std::shared_ptr<TextAttachment> attachment = registry.attachment(format);
            if (attachment == nullptr || attachment->kind() != AttachmentKind::inlineChip)
                continue;
            const QString text = fragment.text();
            const int first = std::max(from, start);
            const int last = std::min(to, start + int(text.size()));
            for (int position = first; position < last; ++position) {
                if (text[position - start] == QChar::ObjectReplacementCharacter)
                    chips.append(position);
            }
        }
    }
    return chips;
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
    // The text outlives this object: none of its chips may keep drawing as
    // selected.
    if (m_registry != nullptr)
        m_registry->setSelectedChips(0, 0);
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

QList<int> ChipSelection::selectedChips() const
{
    if (m_registry == nullptr || m_textView == nullptr || m_textView->document() == nullptr
        || AttachmentRegistry::find(m_textView->document()) != m_registry)
        return {};
    const auto [from, to] = m_registry->selectedChips();
    return chipsBetween(*m_textView->document(), *m_registry, from, to);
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
    AttachmentRegistry* registry = AttachmentRegistry::find(&document);
    if (registry != m_registry) {
        // The view shows another text: the last one's chips lose their look.
        if (m_registry != nullptr)
            m_registry->setSelectedChips(0, 0);
        m_registry = registry;
    }
    const QTextCursor cursor = m_textView->textCursor();
    const TextRange selection{cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};

    QList<int> selected;
    if (registry != nullptr) {
        // Where the chips drawn selected stand now, the edits since included.
        const auto [from, to] = registry->selectedChips();
        const QList<int> before = chipsBetween(document, *registry, from, to);
        if (focused && selection.length > 0 && selection.end() <= textLength(document)) {
            registry->setSelectedChips(selection.location, selection.end());
            selected = chipsBetween(document, *registry, selection.location, selection.end());
        } else {
            registry->setSelectedChips(0, 0);
        }
        for (const int position : before) {
            if (!std::binary_search(selected.cbegin(), selected.cend(), position))
                redraw({position, 1});
        }
        for (const int position : std::as_const(selected)) {
            if (!std::binary_search(before.cbegin(), before.cend(), position))
                redraw({position, 1});
        }
    }

    const bool chipsOnly = !selected.isEmpty() && selected.size() == selection.length;
    if (chipsOnly != m_chipsOnly) {
        m_chipsOnly = chipsOnly;
        Q_EMIT chipsOnlyChanged(chipsOnly);
    }
    return chipsOnly;
}

} // namespace lumivarka

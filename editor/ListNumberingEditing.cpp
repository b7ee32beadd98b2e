// List numbering in the editor: the coordinator's numbering of an ordered
// list, its start-number prompt and the text view's context menu items
// (MarkdownTextViewCoordinator.h).

#include "editor/ListNumbering.h"
#include "editor/MarkdownTextCore.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"
#include "editor/TextUndoRecorder.h"
#include "richtext/ListStyling.h"
#include "richtext/ParagraphQueries.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace lumivarka {

using namespace Qt::StringLiterals;

// Returns the dialog unopened, with its buttons wired only to accept and reject; applying the
// number is up to whoever connects to accepted. The parent decides which window the modality
// blocks.
QDialog* MarkdownTextViewCoordinator::makeListStartPrompt(QWidget* parent, qint64 currentStart)
{
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(u"listStartPrompt"_s);
    dialog->setWindowTitle(u"Start Numbering At"_s);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(u"Start Numbering At"_s, dialog);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(u"The list counts on from this number."_s, dialog));
    auto* number = new QSpinBox(dialog);
    number->setRange(1, std::numeric_limits<int>::max());
    // Brings the 64-bit start into the spin box's range before narrowing it: -4 shows as 1 and
    // 3000000000 as 2147483647.
    number->setValue(int(std::clamp<qint64>(currentStart, 1, std::numeric_limits<int>::max())));
    layout->addWidget(number);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(u"Set"_s, QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(u"Cancel"_s, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // With the number selected, the first digit typed replaces it instead of adding to it.
    number->selectAll();
    return dialog;
}

// Finds the list, settles on a start number, then edits. The beeping exits all lie before
// recordEdit, so a refused request leaves no undo step behind.
void MarkdownTextViewCoordinator::applyListNumbering(const ListNumbering& numbering, int location)
{
    if (m_textView == nullptr)
        return;
    QTextDocument& document = m_core->document();
    const std::optional<int> first = orderedListStart(document, location);
    if (!first.has_value()) {
        QApplication::beep();
        return;
    }

    qint64 start = 1;
    switch (numbering.kind) {
    case ListNumbering::Kind::startAt:
        start = numbering.start >= 2 ? numbering.start : 1;
        break;
    case ListNumbering::Kind::restart:
        start = 1;
        break;
    case ListNumbering::Kind::continuePrevious: {
        // Asked from the list's first item, so that the list's own items are not taken for the
        // previous list. If the nearest ordered item above is marked "7.", this list starts at 8.
        const std::optional<qint64> continued = continuationNumber(document, *first);
        if (!continued.has_value()) {
            QApplication::beep();
            return;
        }
        start = *continued;
        break;
    }
    case ListNumbering::Kind::chooseStart: {
        // A list without a stored start opens the prompt at 1.
        QDialog* prompt = makeListStartPrompt(m_textView->window(), listStart(document, *first).value_or(1));
        // Found by type alone, which works because the prompt holds a single spin box; a second
        // one would make this lookup ambiguous.
        auto* number = prompt->findChild<QSpinBox*>();
        QPointer<MarkdownTextViewCoordinator> self(this);
        // Captures the location rather than `first`, so the second pass searches for the list in
        // the text as it is when "Set" is pressed, and beeps if no ordered list is there any more.
        connect(prompt, &QDialog::accepted, this, [self, number, location] {
            if (self != nullptr)
                self->applyListNumbering(ListNumbering::startAt(number->value()), location);
        });
        prompt->open();
        return;
    }
    }

    const TextRange selection = m_textView->selection();
    const TextRange list = paragraphRange(document, *first, 0);
    int caret = selection.location;
    const bool changed = m_textView->undoRecorder().recordEdit(
        list.location, list.end(),
        [&] {
            // Both changes sit in one recorded edit, so a single undo takes back the start and the
            // markers together. The order matters: renumbering gets no number passed in and
            // depends on the start already being in the document.
            setListStart(document, start, *first);
            caret = renumberOrderedList(document, *first, caret);
        },
        u"List Numbering"_s);
    if (!changed)
        return;
    m_textView->notifyTextChanged();
    const int length = textLength(document);
    // Markers may have become shorter, so the old selection may reach past the end: with 50
    // characters, a caret at 47 and a length of 10, only 3 stay selected.
    m_textView->setSelection(
        {std::clamp(caret, 0, length), std::clamp(selection.length, 0, length - std::clamp(caret, 0, length))});
    refreshControllerState();
    scheduleMarkdownSync(false);
}

// Adds nothing, not even the separator, unless `index` lies in an ordered list; the result tells
// the caller whether items were added.
bool MarkdownTextViewCoordinator::addListNumberingItems(QMenu* menu, int index)
{
    if (menu == nullptr || !orderedListStart(m_core->document(), index).has_value())
        return false;
    menu->addSeparator();
    const std::pair<QString, ListNumbering> items[] = {
        {u"Restart Numbering at 1"_s, ListNumbering::restart()},
        {u"Continue from Previous List"_s, ListNumbering::continuePrevious()},
        {u"Start Numbering At\u2026"_s, ListNumbering::chooseStart()},
    };
    QPointer<MarkdownTextViewCoordinator> self(this);
    // The lambda copies `numbering`, because `items` is gone by the time an action is triggered.
    // Having the coordinator as context object ends the connection when it is destroyed.
    for (const auto& [title, numbering] : items) {
        QAction* action = menu->addAction(title);
        // The click's index, not the list's start: the list is found again
        // when the item is chosen.
        QObject::connect(action, &QAction::triggered, this, [self, numbering, index] {
            if (self != nullptr)
                self->applyListNumbering(numbering, index);
        });
    }
    return true;
}

} // namespace lumivarka

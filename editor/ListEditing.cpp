/*
 * Gives the numbers of ordered lists their editing logic, on two routes. A request from the menu
 * or a command comes in through applyListNumbering, which turns the wanted kind of numbering into
 * one start number; after an edit, renumberListsAroundEdit looks for lists whose markers no longer
 * count up. Both routes find the first item with orderedListStart and let renumberOrderedList
 * rewrite the markers inside the undo recorder's recordEdit, then put the caret back and schedule
 * a Markdown sync. Without a text view both return at once.
 */
#include "editor/ListEditing.h"

#include "editor/ControllerMirroring.h"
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

// Holds the coordinator by reference and reads the text view from it on each call, so this object
// must not outlive the coordinator.
ListEditing::ListEditing(MarkdownTextViewCoordinator& coordinator)
    : m_coordinator(coordinator)
{
}

// Only builds the prompt; the caller connects accepted and opens it. The dialog deletes itself on
// closing, so a caller must not keep the pointer afterwards.
QDialog* ListEditing::makeListStartPrompt(QWidget* parent, qint64 currentStart)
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
    // The clamp has to come before the cast, because a 64-bit start may not fit an int: 5000000000
    // becomes 2147483647, and 0 becomes 1.
    number->setValue(int(std::clamp<qint64>(currentStart, 1, std::numeric_limits<int>::max())));
    layout->addWidget(number);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton(u"Set"_s, QDialogButtonBox::AcceptRole)->setDefault(true);
    buttons->addButton(u"Cancel"_s, QDialogButtonBox::RejectRole);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    number->selectAll();
    return dialog;
}

// Works in two phases: the switch only settles the start number and may still give up with the
// text untouched, and the code after it makes the one recorded edit.
void ListEditing::applyListNumbering(const ListNumbering& numbering, int location)
{
    if (m_coordinator.textView() == nullptr)
        return;
    QTextDocument& document = m_coordinator.core().document();
    const std::optional<int> first = orderedListStart(document, location);
    if (!first.has_value()) {
        QApplication::beep();
        return;
    }

    qint64 start = 1;
    switch (numbering.kind) {
    case ListNumbering::Kind::startAt:
        // A start below 2 is treated as 1, which setListStart stores by removing the attribute.
        start = numbering.start >= 2 ? numbering.start : 1;
        break;
    case ListNumbering::Kind::restart:
        start = 1;
        break;
    case ListNumbering::Kind::continuePrevious: {
        // The search begins at the list's first item, not at `location`. From the third item of a
        // list 1, 2, 3 it would meet the second item of the same list and return 3.
        const std::optional<qint64> continued = continuationNumber(document, *first);
        if (!continued.has_value()) {
            QApplication::beep();
            return;
        }
        start = *continued;
        break;
    }
    case ListNumbering::Kind::chooseStart: {
        // open() returns at once, so this call ends without an edit. Accepting the prompt calls
        // this method again with startAt and the original location, and the list is looked up anew
        // then.
        QDialog* prompt
            = makeListStartPrompt(m_coordinator.textView()->window(), listStart(document, *first).value_or(1));
        auto* number = prompt->findChild<QSpinBox*>();
        QPointer<MarkdownTextViewCoordinator> self(&m_coordinator);
        QObject::connect(prompt, &QDialog::accepted, &m_coordinator, [self, number, location] {
            if (self != nullptr)
                self->lists().applyListNumbering(ListNumbering::startAt(number->value()), location);
        });
        prompt->open();
        return;
    }
    }

    const TextRange selection = m_coordinator.textView()->selection();
    const TextRange list = paragraphRange(document, *first, 0);
    int caret = selection.location;
    const bool changed = m_coordinator.textView()->undoRecorder().recordEdit(
        list.location, list.end(),
        [&] {
            // The start must be on the marker before the renumbering, which is handed only the
            // list's position and no number.
            setListStart(document, start, *first);
            caret = renumberOrderedList(document, *first, caret);
        },
        u"List Numbering"_s);
    if (!changed)
        return;
    m_coordinator.textView()->notifyTextChanged();
    const int length = textLength(document);
    // The caret is clamped first and the length then limited to what follows it: in a text of 100
    // characters, a caret at 98 with a selection of 5 keeps 2.
    m_coordinator.textView()->setSelection(
        {std::clamp(caret, 0, length), std::clamp(selection.length, 0, length - std::clamp(caret, 0, length))});
    m_coordinator.mirroring().refresh();
    m_coordinator.scheduleMarkdownSync(false);
}

// `index` is a position in the text, not in the menu: the separator and the items are appended at
// the menu's end.
bool ListEditing::addListNumberingItems(QMenu* menu, int index)
{
    if (menu == nullptr || !orderedListStart(m_coordinator.core().document(), index).has_value())
        return false;
    menu->addSeparator();
    const std::pair<QString, ListNumbering> items[] = {
        {u"Restart Numbering at 1"_s, ListNumbering::restart()},
        {u"Continue from Previous List"_s, ListNumbering::continuePrevious()},
        {u"Start Numbering At\u2026"_s, ListNumbering::chooseStart()},
    };
    QPointer<MarkdownTextViewCoordinator> self(&m_coordinator);
    for (const auto& [title, numbering] : items) {
        QAction* action = menu->addAction(title);
        // The click's index, not the list's start: the list is found again
        // when the item is chosen.
        QObject::connect(action, &QAction::triggered, &m_coordinator, [self, numbering, index] {
            if (self != nullptr)
                self->lists().applyListNumbering(numbering, index);
        });
    }
    return true;
}

// Checks up to three places instead of the whole text, and records an edit only for a list whose
// markers are really out of sequence.
void ListEditing::renumberListsAroundEdit(int location, int length)
{
    if (m_coordinator.textView() == nullptr)
        return;
    QTextDocument& document = m_coordinator.core().document();
    const int textEnd = textLength(document);
    if (textEnd == 0)
        return;
    // The edit's start and end, and the paragraph after it: an edit that
    // ends a paragraph may have joined a list to the one below.
    const int end = std::clamp(location + std::max(length, 0), 0, textEnd);
    // For an edit at 10 of length 5 the probes are 10, 15 and the start of the paragraph after the
    // one holding 15. A negative length counts as 0.
    QList<int> probes{std::clamp(location, 0, textEnd), end};
    const TextRange endParagraph = paragraphRangeAt(document, end);
    if (endParagraph.end() < textEnd)
        probes.append(endParagraph.end());

    QList<int> handled;
    for (const int probe : probes) {
        const std::optional<int> first = orderedListStart(document, probe);
        // Several probes often fall into one list; its first item's position identifies it, so it
        // is examined once.
        if (!first.has_value() || handled.contains(*first))
            continue;
        handled.append(*first);
        if (!orderedListNeedsRenumbering(document, *first))
            continue;
        // Read again for each list, since the pass before may have moved the caret. If a marker
        // above it grows from "9." to "10.", a caret at 40 has to become 41.
        int caret = m_coordinator.textView()->selection().location;
        const TextRange block = paragraphRange(document, *first, 0);
        TextUndoRecorder& recorder = m_coordinator.textView()->undoRecorder();
        // Keeps the repair from merging with the typing recorded just before it, so that it can be
        // undone separately.
        recorder.breakCoalescing();
        const bool changed = recorder.recordEdit(
            block.location, block.end(), [&] { caret = renumberOrderedList(document, *first, caret); });
        if (!changed)
            continue;
        m_coordinator.textView()->setSelection({std::clamp(caret, 0, textLength(document)), 0});
        m_coordinator.scheduleMarkdownSync(false);
    }
}

} // namespace lumivarka

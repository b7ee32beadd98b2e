/*
 * Shows the people of a paper's title page as cards and turns the user's actions into edits of the
 * paper. rebuild() lays out the cards with drop slots around them and connects their signals to
 * small list methods. Those that edit the paper hand an operation to change(), which runs it on a
 * copy of the title page and applies the outcome through a PeopleEditStep. When the paper emits
 * settingsChanged, refresh() updates the cards in place as long as ids, roles and order match
 * m_shape, and rebuilds otherwise.
 */
#include "panels/DocumentSetupDrawer.h"

#include "document/PaperContent.h"
#include "formkit/FormRule.h"
#include "formkit/FormSectionHeader.h"
#include "formkit/GroupAddRow.h"
#include "panels/AuthorCardView.h"
#include "panels/AuthorDropSlot.h"
#include "panels/PeopleEditStep.h"
#include "panels/PeopleLibrarySource.h"
#include "platform/RawEnum.h"
#include "platform/Unicode.h"
#include "theme/PlatformColors.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QUndoStack>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

QString sectionTitle(ContributorRole role)
{
    switch (role) {
    case ContributorRole::author:
        return u"Authors"_s;
    case ContributorRole::investigator:
        return u"Investigators"_s;
    case ContributorRole::collaborator:
        return u"Collaborators"_s;
    }
    return {};
}

} // namespace

DocumentSetupDrawer::DocumentSetupDrawer(
    PaperContent* paper, QUndoStack* undoStack, PeopleLibrarySource* library, QWidget* parent)
    : QWidget(parent)
    , m_paper(paper)
    , m_undoStack(undoStack)
    , m_library(library)
{
    setMinimumSize(520, 360);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 10, 12, 10);
    headerRow->setSpacing(8);
    m_title = new QLabel(header);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() + 1);
    m_title->setFont(titleFont);
    headerRow->addWidget(m_title);
    m_count = new QLabel(header);
    QPalette secondary = m_count->palette();
    secondary.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
    m_count->setPalette(secondary);
    headerRow->addWidget(m_count);
    headerRow->addStretch(1);
    auto* done = new QPushButton(u"Done"_s, header);
    // Return pressed in a card's field must not close the drawer: in a dialog, an auto-default
    // button would take that key as a click.
    done->setDefault(false);
    done->setAutoDefault(false);
    connect(done, &QPushButton::clicked, this, &DocumentSetupDrawer::doneRequested);
    m_done = done;
    headerRow->addWidget(done);
    column->addWidget(header);

    column->addWidget(makeFormRule(this, PlatformColors::withAlpha(PlatformColors::tertiaryLabelColor(), 0.6)));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_content = new QWidget(scroll);
    auto* padding = new QVBoxLayout(m_content);
    padding->setContentsMargins(20, 20, 20, 20);
    padding->setSpacing(0);
    auto* listHost = new QWidget(m_content);
    m_list = new QVBoxLayout(listHost);
    m_list->setContentsMargins(0, 0, 0, 0);
    m_list->setSpacing(0);
    padding->addWidget(listHost);

    m_addMenu = new QMenu(this);
    connect(m_addMenu, &QMenu::aboutToShow, this, &DocumentSetupDrawer::fillAddMenu);
    auto* add = new GroupAddRow(u"Add author"_s, m_content);
    // The menu is filled at each opening, because the paper's people or the library may have
    // changed since. fillAddMenu() clears first, so running it here and again on aboutToShow
    // leaves no double entries.
    connect(add, &QAbstractButton::clicked, this, [this, add] {
        fillAddMenu();
        m_addMenu->popup(add->mapToGlobal(QPoint(0, add->height())));
    });
    m_addButton = add;
    padding->addSpacing(8);
    padding->addWidget(add);
    padding->addStretch(1);
    scroll->setWidget(m_content);
    column->addWidget(scroll, 1);

    if (m_paper)
        connect(m_paper, &PaperContent::settingsChanged, this, &DocumentSetupDrawer::refresh);
    // Both calls come last: rebuild() writes to the title, count, list layout and add button made
    // above without checking them for null.
    fillAddMenu();
    rebuild();
}

QString DocumentSetupDrawer::title() const
{
    return m_title->text();
}

// Searches the cards of the latest build and gives null for an id that has none. The pointer holds
// only until the next rebuild(), which hands the cards to deleteLater().
AuthorCardView* DocumentSetupDrawer::card(const QUuid& id) const
{
    for (AuthorCardView* card : m_cards) {
        if (card->author().id == id)
            return card;
    }
    return nullptr;
}

QStringList DocumentSetupDrawer::sectionTitles() const
{
    return m_sectionTitles;
}

namespace {

// Reduces the list to what decides the layout: which people, in what order and under which role.
// Renaming a person leaves the shape equal, while swapping two people or making an author an
// investigator changes it.
QList<std::pair<QUuid, ContributorRole>> shapeOf(const QList<AuthorEntry>& list)
{
    QList<std::pair<QUuid, ContributorRole>> shape;
    for (const AuthorEntry& entry : list)
        shape.append({entry.id, entry.role});
    return shape;
}

} // namespace

// A different shape needs other sections, slots and move targets, so it goes to rebuild(). With an
// equal shape each entry has its card already, and only values are pushed in.
void DocumentSetupDrawer::refresh()
{
    if (!m_paper)
        return;
    const QList<AuthorEntry>& list = m_paper->settings().titlePage.structuredAuthors;
    if (shapeOf(list) != m_shape) {
        rebuild();
        return;
    }
    // Same people in the same places: the cards take the new values and keep
    // the focus and caret of the field being typed in.
    const QStringList affiliations = authorList::distinctAffiliations(list);
    const QList<AuthorEntry> libraryPeople
        = m_library != nullptr ? m_library->peopleLibrary().people : QList<AuthorEntry>();
    for (const AuthorEntry& entry : list) {
        if (AuthorCardView* shown = card(entry.id)) {
            shown->setAuthor(entry);
            shown->setExistingAffiliations(affiliations);
            shown->setOffersSaveToLibrary(authorList::canSaveToLibrary(entry, libraryPeople));
        }
    }
}

// Makes the list's widgets again from the paper. It can run inside a signal of a card it removes,
// such as removeRequested, so old widgets are hidden at once but deleted only when control is back
// in the event loop.
void DocumentSetupDrawer::rebuild()
{
    const QList<AuthorEntry> list = m_paper ? m_paper->settings().titlePage.structuredAuthors : QList<AuthorEntry>();
    // refresh() compares the next list with this, so it has to describe exactly the list the cards
    // below are made from.
    m_shape = shapeOf(list);
    while (QLayoutItem* item = m_list->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_cards.clear();
    m_slots.clear();
    m_sectionTitles.clear();
    m_emptyState = nullptr;
    m_activeTarget.reset();

    const bool authorsOnly = authorList::isAuthorsOnly(list);
    m_title->setText(authorsOnly ? u"Document authors"_s : u"Authors & contributors"_s);
    m_count->setText(list.isEmpty() ? QString() : QString::number(list.size()));
    m_count->setVisible(!list.isEmpty());
    static_cast<GroupAddRow*>(m_addButton)->setText(authorsOnly ? u"Add author"_s : u"Add person"_s);
    m_addButton->setAccessibleName(m_addButton->text());

    if (list.isEmpty()) {
        m_emptyState = new QWidget(m_list->parentWidget());
        auto* column = new QVBoxLayout(m_emptyState);
        column->setContentsMargins(0, 12, 0, 16);
        auto* heading = new QLabel(u"No authors yet"_s, m_emptyState);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        heading->setAlignment(Qt::AlignCenter);
        auto* detail = new QLabel(u"Authors appear on the title page and in every export's byline."_s, m_emptyState);
        detail->setAlignment(Qt::AlignCenter);
        detail->setWordWrap(true);
        QPalette secondary = detail->palette();
        secondary.setColor(QPalette::WindowText, PlatformColors::secondaryLabelColor());
        detail->setPalette(secondary);
        column->addWidget(heading);
        column->addWidget(detail);
        m_list->addWidget(m_emptyState);
    }

    const QList<ContributorRole> roles = authorList::presentRoles(list);
    const QStringList affiliations = authorList::distinctAffiliations(list);
    const QList<AuthorEntry> libraryPeople
        = m_library != nullptr ? m_library->peopleLibrary().people : QList<AuthorEntry>();
    const PaperSettings settings = m_paper ? m_paper->settings() : PaperSettings();
    for (const ContributorRole role : roles) {
        if (!authorsOnly) {
            if (role != roles.first())
                m_list->addSpacing(16);
            m_list->addWidget(new FormSectionHeader(sectionTitle(role), m_list->parentWidget()));
            m_sectionTitles.append(sectionTitle(role));
        }
        const QList<AuthorEntry> people = authorList::authorsOf(list, role);
        // A slot before the first person and one after each person gives three authors four places
        // to drop, each named by a neighbour and not by an index.
        if (!people.isEmpty())
            m_list->addWidget(makeSlot({people.first().id, AuthorDropPlacement::before}));
        for (qsizetype p = 0; p < people.size(); ++p) {
            const AuthorEntry& person = people[p];
            AuthorCardView::Options options;
            // Index and move limits count within the role. Of two investigators the first gets
            // index 1 and can only move down, the second gets index 2 and can only move up.
            options.index = int(p) + 1;
            options.existingAffiliations = affiliations;
            options.canMoveUp = p >= 1;
            options.canMoveDown = p + 1 < people.size();
            options.offersSaveToLibrary = m_library != nullptr;
            options.offersRoleMenu = true;
            options.language = settings.language;
            auto* card = new AuthorCardView(person, options, m_list->parentWidget());
            card->setOffersSaveToLibrary(m_library != nullptr && authorList::canSaveToLibrary(person, libraryPeople));
            card->setContentsMargins(0, 4, 0, 4);
            const QUuid id = person.id;
            connect(card, &AuthorCardView::edited, this, [this](const AuthorEntry& edited, const QString& what) {
                // Edits of text fields get a key made of person and field, so that a run of typing
                // in one field can merge into one undo step; other edits pass an empty key. The
                // reference to edited stays valid because change() runs the operation before it
                // returns.
                const bool typing
                    = what == u"name" || what == u"affiliation" || what == u"orcid" || what.startsWith(u"field ");
                change(u"Edit Author"_s, typing ? edited.id.toString() + u' ' + what : QString(),
                    [&edited](QList<AuthorEntry>& entries) { return authorList::writeAuthor(entries, edited); });
            });
            connect(card, &AuthorCardView::removeRequested, this, [this, id] { removeAuthor(id); });
            // The neighbour comes from the same role and need not be the adjacent entry in the
            // paper's list: with author A, investigator B and author C, moving C up names A.
            if (p >= 1) {
                const QUuid above = people[p - 1].id;
                connect(card, &AuthorCardView::moveUpRequested, this, [this, id, above] { moveAuthor(id, above); });
            }
            if (p + 1 < people.size()) {
                const QUuid below = people[p + 1].id;
                connect(card, &AuthorCardView::moveDownRequested, this, [this, id, below] { moveAuthor(id, below); });
            }
            connect(card, &AuthorCardView::submitRequested, this, [this, id, people, role] {
                // submitAuthor() works on a local copy that is then dropped. When it reports an
                // added person, addAuthor() makes the addition in the paper through change();
                // otherwise the focus goes to the person it names, if any. The captured people
                // still match in ids and order, since a change of either rebuilds the cards.
                QList<AuthorEntry> current
                    = m_paper ? m_paper->settings().titlePage.structuredAuthors : QList<AuthorEntry>();
                const authorList::SubmitResult result = authorList::submitAuthor(current, id, people, role);
                if (result.added) {
                    addAuthor(role);
                } else if (result.focus) {
                    m_focusedAuthor = result.focus;
                    if (AuthorCardView* next = this->card(*result.focus))
                        next->nameField()->setFocus(Qt::TabFocusReason);
                }
            });
            connect(card, &AuthorCardView::saveToLibraryRequested, this,
                [this, id] { saveToLibrary(authorList::author(m_paper->settings().titlePage.structuredAuthors, id)); });
            connect(card, &AuthorCardView::roleChangeRequested, this,
                [this, id](ContributorRole newRole) { changeRole(id, newRole); });
            connect(card, &AuthorCardView::dragStarted, this, [this, id] { setDragging(id); });
            connect(card, &AuthorCardView::dragEnded, this, [this] { setDragging(std::nullopt); });
            m_cards.append(card);
            m_list->addWidget(card);
            m_list->addWidget(makeSlot({person.id, AuthorDropPlacement::after}));
        }
    }
    // The focus waits for the event loop, when the new cards are in place. The name field is the
    // timer's context object, so the call is dropped if another rebuild has deleted the field by
    // then.
    if (m_focusedAuthor) {
        if (AuthorCardView* focused = card(*m_focusedAuthor))
            QTimer::singleShot(
                0, focused->nameField(), [field = focused->nameField()] { field->setFocus(Qt::OtherFocusReason); });
    }
}

// Makes a slot that is already open if a drag is under way, so a rebuild during a drag keeps the
// places to drop. The caller puts it into the layout.
AuthorDropSlot* DocumentSetupDrawer::makeSlot(const AuthorDropTarget& target)
{
    auto* slot = new AuthorDropSlot(target, m_list->parentWidget());
    slot->setOpen(m_dragging.has_value());
    connect(
        slot, &AuthorDropSlot::entered, this, [this](const AuthorDropTarget& entered) { setActiveTarget(entered); });
    connect(slot, &AuthorDropSlot::left, this, [this](const AuthorDropTarget& left) {
        // When the pointer goes from slot A to slot B, B's entered may come before A's left; this
        // test keeps A's late signal from clearing B.
        if (m_activeTarget == left)
            setActiveTarget(std::nullopt);
    });
    connect(slot, &AuthorDropSlot::dropped, this, [this](const AuthorDropTarget& onto, const QString& text) {
        setActiveTarget(std::nullopt);
        // Clearing this now makes the slots of a rebuild start closed. When nothing moved and no
        // rebuild follows, setDragging() in the timer closes the present ones.
        m_dragging.reset();
        // The drop runs inside the drag's event loop; the cards it would
        // rebuild include the one whose drag is still running.
        QTimer::singleShot(0, this, [this, onto, text] {
            reorderAuthor(text, onto);
            setDragging(std::nullopt);
        });
    });
    m_slots.append(slot);
    return slot;
}

// Opens the slots for a drag, or closes them for std::nullopt. The end of a drag also drops the
// active target, so that no slot stays active when the drag ends over it.
void DocumentSetupDrawer::setDragging(std::optional<QUuid> id)
{
    m_dragging = id;
    for (AuthorDropSlot* slot : std::as_const(m_slots))
        slot->setOpen(id.has_value());
    if (!id)
        setActiveTarget(std::nullopt);
}

void DocumentSetupDrawer::setActiveTarget(std::optional<AuthorDropTarget> target)
{
    m_activeTarget = target;
    for (AuthorDropSlot* slot : std::as_const(m_slots))
        slot->setActive(target && slot->target() == *target);
}

void DocumentSetupDrawer::fillAddMenu()
{
    m_addMenu->clear();
    connect(m_addMenu->addAction(u"New author"_s), &QAction::triggered, this,
        [this] { addAuthor(ContributorRole::author); });
    const QList<AuthorEntry> people = m_library != nullptr ? m_library->orderedPeople() : QList<AuthorEntry>();
    const std::optional<QUuid> me = m_library != nullptr ? m_library->peopleLibrary().meID : std::nullopt;
    const QList<AuthorEntry> present = m_paper ? m_paper->settings().titlePage.structuredAuthors : QList<AuthorEntry>();
    if (!people.isEmpty()) {
        m_addMenu->addSeparator();
        for (const AuthorEntry& person : people) {
            const QString name = unicode::trimmedSpacesAndTabs(person.name).toString();
            const QString title = person.id == me ? (name.isEmpty() ? u"Me"_s : name) + u" · me"_s
                                                  : (name.isEmpty() ? u"Unnamed person"_s : name);
            QAction* item = m_addMenu->addAction(title);
            // People who match someone already on the paper stay listed but can't be chosen again.
            item->setEnabled(!matchesAny(person, present));
            connect(item, &QAction::triggered, this, [this, person] { addFromLibrary(person); });
        }
    }
    m_addMenu->addSeparator();
    connect(m_addMenu->addAction(u"New investigator"_s), &QAction::triggered, this,
        [this] { addAuthor(ContributorRole::investigator); });
    connect(m_addMenu->addAction(u"New collaborator"_s), &QAction::triggered, this,
        [this] { addAuthor(ContributorRole::collaborator); });
}

// The one way from the drawer into the paper's list. The operation gets a copy and returns false
// when there is nothing to change, and then no step is made. The plain author text is brought in
// line in the same copy, so one undo takes back both.
void DocumentSetupDrawer::change(
    const QString& actionName, const QString& typingKey, const std::function<bool(QList<AuthorEntry>&)>& operation)
{
    if (!m_paper)
        return;
    const TitlePage before = m_paper->settings().titlePage;
    TitlePage after = before;
    if (!operation(after.structuredAuthors))
        return;
    authorList::syncPlainAuthorText(after);
    auto* step = new PeopleEditStep(
        m_paper, PeopleEditStep::People::of(before), PeopleEditStep::People::of(after), actionName, typingKey);
    // push() runs redo() itself and takes ownership of the step. Without a stack the step is run
    // once and deleted here, so the edit takes effect but can't be undone.
    if (m_undoStack) {
        m_undoStack->push(step);
    } else {
        step->redo();
        delete step;
    }
}

void DocumentSetupDrawer::addAuthor(ContributorRole role)
{
    // The focus is set before the list changes, so that the card made for
    // the new person takes it.
    change(u"Add Person"_s, {}, [&](QList<AuthorEntry>& people) {
        m_focusedAuthor = authorList::addAuthor(people, role);
        return true;
    });
}

void DocumentSetupDrawer::addFromLibrary(const AuthorEntry& person)
{
    change(u"Add Person"_s, {}, [&](QList<AuthorEntry>& people) {
        authorList::addFromLibrary(people, person);
        return true;
    });
}

void DocumentSetupDrawer::removeAuthor(const QUuid& id)
{
    change(u"Remove Person"_s, {}, [&](QList<AuthorEntry>& people) { return authorList::removeAuthor(people, id); });
}

void DocumentSetupDrawer::moveAuthor(const QUuid& id, const QUuid& other)
{
    change(u"Move Person"_s, {}, [&](QList<AuthorEntry>& people) { return authorList::moveAuthor(people, id, other); });
}

void DocumentSetupDrawer::changeRole(const QUuid& id, ContributorRole role)
{
    change(u"Change Role"_s, {}, [&](QList<AuthorEntry>& people) { return authorList::changeRole(people, id, role); });
}

// The dropped text goes to authorList::reorderAuthor() as it came, and a drop that moves nothing
// leaves no undo step. Without a paper the operation is not run and the result stays false.
bool DocumentSetupDrawer::reorderAuthor(const QString& droppedID, const AuthorDropTarget& target)
{
    bool moved = false;
    change(u"Move Person"_s, {}, [&](QList<AuthorEntry>& people) {
        moved = authorList::reorderAuthor(people, droppedID, target);
        return moved;
    });
    return moved;
}

// This changes the library and not the paper, so it does not go through change() and makes no
// PeopleEditStep.
void DocumentSetupDrawer::saveToLibrary(const AuthorEntry& person)
{
    if (m_library == nullptr)
        return;
    m_library->setPeopleLibrary(authorList::savedToLibrary(m_library->peopleLibrary(), person));
    // The card no longer offers saving the person it just saved.
    refresh();
}

} // namespace lumivarka

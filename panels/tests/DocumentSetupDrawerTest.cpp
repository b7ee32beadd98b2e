/*
 * Drives the drawer that edits a paper's people through its menus, fields, buttons and drop slots,
 * with a people library kept in memory. Each test opens a paper with a given list of people, acts
 * on the drawer, and reads the outcome from the paper's title page as well as from the cards. The
 * paper is read right after most actions, while a change in the set of cards is waited for,
 * because the cards may follow later. Edits land on a shared undo stack, whose step counts are
 * checked too. The title page holds the people both as a structured list and as plain author and
 * affiliation lines, and the tests watch that edits keep the two in step.
 */
#include "panels/DocumentSetupDrawer.h"

#include "document/PaperContent.h"
#include "formkit/LabeledFieldRow.h"
#include "panels/AuthorCardView.h"
#include "panels/AuthorDrag.h"
#include "panels/AuthorDropSlot.h"
#include "panels/PeopleLibrarySource.h"
#include "testing/MenuTesting.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QUndoStack>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::menuItem;
using lumivarka::testing::menuTitles;
using lumivarka::testing::spinUntil;

namespace {

// The id is left to AuthorEntry itself; the tests look cards up by it, so they count on every
// entry getting one of its own.
AuthorEntry drawerPerson(
    const QString& name, ContributorRole role = ContributorRole::author, const QString& affiliation = {})
{
    AuthorEntry entry;
    entry.name = name;
    entry.role = role;
    entry.affiliation = affiliation;
    return entry;
}

// Keeps the library in a public field, so a test can fill it before opening the drawer and read
// back what the drawer saved.
class FakeLibrary final : public PeopleLibrarySource {
public:
    PeopleLibraryList library;
    PeopleLibraryList peopleLibrary() const override { return library; }
    // Moves the entry marked as the user's own to the front and leaves the rest in order:
    // {unnamed, lena, me} with me.id as meID gives me, unnamed, lena.
    QList<AuthorEntry> orderedPeople() const override
    {
        QList<AuthorEntry> ordered;
        for (const AuthorEntry& entry : library.people) {
            if (entry.id == library.meID)
                ordered.prepend(entry);
            else
                ordered.append(entry);
        }
        return ordered;
    }
    void setPeopleLibrary(const PeopleLibraryList& changed) override { library = changed; }
};

class DocumentSetupDrawerTest : public ::testing::Test {
protected:
    // Has to run before anything else in a test, as it creates both the paper and the drawer. Only
    // the structured list is filled; the plain author and affiliation lines start empty, which the
    // undo checks rely on.
    void open(QList<AuthorEntry> people)
    {
        PaperSettings settings;
        settings.titlePage.structuredAuthors = std::move(people);
        paper = std::make_unique<PaperContent>(QString(), settings, FileMap(), FileMap(), FileMap());
        drawer = std::make_unique<DocumentSetupDrawer>(paper.get(), &undo, &library);
        drawer->resize(560, 700);
        drawer->show();
        drawer->activateWindow();
        // Widgets get keyboard focus only in an active window, so the focus checks and typed keys
        // would fail without this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(drawer.get()));
    }

    // Reads the paper and not the cards, so the order is that of the stored list, across all
    // roles.
    QStringList names() const
    {
        QStringList result;
        for (const AuthorEntry& entry : paper->settings().titlePage.structuredAuthors)
            result.append(entry.name);
        return result;
    }

    // Drops the drag of `dragged` on the slot of `target`, as a drag from a
    // card would.
    void drop(const QUuid& dragged, const AuthorDropTarget& target)
    {
        // Slots are found by what they stand for, a person and a side, so the cards must already
        // match the paper when this runs.
        AuthorDropSlot* slot = nullptr;
        for (AuthorDropSlot* candidate : drawer->slots()) {
            if (candidate->target() == target)
                slot = candidate;
        }
        ASSERT_NE(slot, nullptr);
        // Both events keep only a pointer to this data, so it has to outlive them.
        QMimeData data;
        data.setData(authorDrag::mimeType, authorList::canonicalIDText(dragged).toUtf8());
        // The enter event comes first, as in a real drag: the slot has to accept it and turn
        // active before it is given the drop.
        QDragEnterEvent enter(QPoint(5, 2), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slot, &enter);
        EXPECT_TRUE(enter.isAccepted());
        EXPECT_TRUE(slot->isActive());
        QDropEvent dropEvent(QPointF(5, 2), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(slot, &dropEvent);
    }

    // The drawer is declared last and so destroyed first, before the paper, library and undo stack
    // it was given pointers to.
    QUndoStack undo;
    FakeLibrary library;
    std::unique_ptr<PaperContent> paper;
    std::unique_ptr<DocumentSetupDrawer> drawer;
};

} // namespace

TEST_F(DocumentSetupDrawerTest, AnEmptyPaperShowsTheEmptyStateAndTheAddMenu)
{
    open({});
    EXPECT_EQ(drawer->title(), u"Document authors"_s);
    EXPECT_FALSE(drawer->countLabel()->isVisible());
    ASSERT_NE(drawer->emptyState(), nullptr);
    EXPECT_TRUE(drawer->emptyState()->isVisible());
    EXPECT_EQ(drawer->addButton()->text(), u"Add author"_s);
    // With an empty people library, only the entries for new people are left; library people would
    // stand between the first item and the other roles.
    EXPECT_EQ(menuTitles(*drawer->addMenu()),
        (QStringList{u"New author"_s, u"-"_s, u"New investigator"_s, u"New collaborator"_s}));
    EXPECT_TRUE(drawer->sectionTitles().isEmpty());
}

// Builds one author from nothing and walks back through the undo stack. The typed name and
// affiliation must reach the paper at once, yet count as one step each.
TEST_F(DocumentSetupDrawerTest, AddingAndTypingAreUndoneStepByStep)
{
    open({});
    menuItem(*drawer->addMenu(), u"New author"_s)->trigger();
    ASSERT_TRUE(spinUntil([&] { return drawer->cards().size() == 1; }));
    AuthorCardView* card = drawer->cards().first();
    // A new card takes the focus to its name field by itself, but not necessarily within the
    // trigger call.
    ASSERT_TRUE(spinUntil([&] { return card->nameField()->hasFocus(); }));
    QTest::keyClicks(card->nameField(), u"Ada Lovelace"_s);
    EXPECT_EQ(names(), QStringList{u"Ada Lovelace"_s});
    EXPECT_EQ(paper->settings().titlePage.authors, u"Ada Lovelace"_s);
    // The same card stays while typing, so the caret stays too.
    EXPECT_EQ(drawer->cards().first(), card);
    // The first affiliation of the paper brings the reuse menu; the field
    // being typed in stays, with all it was given.
    QWidget* affiliationField = card->affiliationRow()->field();
    affiliationField->setFocus();
    // Each character goes to whichever widget has the focus, not to the field remembered above, so
    // a field replaced or left halfway would show up as missing text.
    for (const QChar c : u"Analytical Society"_s) {
        QTest::keyClicks(QApplication::focusWidget(), QString(c));
        // processEvents alone does not carry out every deleteLater, so these deletions are forced;
        // a field swapped out after a character would really be gone before the next one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(card->affiliationRow()->field(), affiliationField);
    EXPECT_EQ(card->affiliationRow()->value(), u"Analytical Society"_s);
    EXPECT_EQ(paper->settings().titlePage.affiliation, u"Analytical Society"_s);
    EXPECT_EQ(card->affiliationMenu()->actions().size(), 1);
    EXPECT_EQ(drawer->title(), u"Document authors"_s);
    EXPECT_EQ(drawer->countLabel()->text(), u"1"_s);

    // Adding, the name typed, the affiliation typed: three steps.
    ASSERT_EQ(undo.count(), 3);
    // The steps come off in reverse: the 18 characters of the affiliation at once, then the 12 of
    // the name, which leaves an unnamed author, then the author.
    undo.undo();
    EXPECT_EQ(paper->settings().titlePage.affiliation, QString());
    EXPECT_EQ(card->affiliationRow()->value(), QString());
    undo.undo();
    EXPECT_EQ(names(), QStringList{QString()});
    EXPECT_EQ(paper->settings().titlePage.authors, QString());
    undo.undo();
    EXPECT_TRUE(names().isEmpty());
    ASSERT_TRUE(spinUntil([&] { return drawer->cards().isEmpty() && drawer->emptyState() != nullptr; }));
    // Two of the three steps are repeated, the adding and the name, so the card comes back with
    // its name but the affiliation stays undone.
    undo.redo();
    undo.redo();
    ASSERT_TRUE(spinUntil([&] { return drawer->cards().size() == 1; }));
    EXPECT_EQ(drawer->cards().first()->nameField()->text(), u"Ada Lovelace"_s);
}

// Return on a name that is not the last only moves the focus to the next person; on the last it
// adds an unnamed one and focuses that.
TEST_F(DocumentSetupDrawerTest, ReturnOnTheLastNamedAuthorAddsTheNext)
{
    open({drawerPerson(u"A"_s), drawerPerson(u"B"_s)});
    drawer->cards().first()->nameField()->setFocus();
    QTest::keyClick(drawer->cards().first()->nameField(), Qt::Key_Return);
    EXPECT_EQ(drawer->focusedAuthor(), paper->settings().titlePage.structuredAuthors[1].id);
    QTest::keyClick(drawer->cards()[1]->nameField(), Qt::Key_Return);
    ASSERT_TRUE(spinUntil([&] { return drawer->cards().size() == 3; }));
    EXPECT_EQ(names(), (QStringList{u"A"_s, u"B"_s, QString()}));
    ASSERT_TRUE(spinUntil([&] { return drawer->cards()[2]->nameField()->hasFocus(); }));
}

// The collaborator stands between the two authors in the paper, so a move within a role has to
// skip over someone, while the sections group people by role.
TEST_F(DocumentSetupDrawerTest, RolesMakeSectionsAndCardsMoveWithinTheirRole)
{
    const AuthorEntry a1 = drawerPerson(u"A1"_s);
    const AuthorEntry c = drawerPerson(u"C"_s, ContributorRole::collaborator);
    const AuthorEntry a2 = drawerPerson(u"A2"_s);
    open({a1, c, a2});
    EXPECT_EQ(drawer->title(), u"Authors & contributors"_s);
    EXPECT_EQ(drawer->sectionTitles(), (QStringList{u"Authors"_s, u"Collaborators"_s}));
    EXPECT_EQ(drawer->addButton()->text(), u"Add person"_s);
    ASSERT_EQ(drawer->cards().size(), 3);
    AuthorCardView* second = drawer->card(a2.id);
    EXPECT_TRUE(second->moveUpButton()->isEnabled());
    // A2 is the last of the authors and cannot go further down; C is the only one of its role and
    // has nowhere to be dragged.
    EXPECT_FALSE(second->moveDownButton()->isEnabled());
    EXPECT_EQ(drawer->card(c.id)->dragHandle(), nullptr);
    // Two slots for the first card of each role, one after every further card.
    EXPECT_EQ(drawer->slots().size(), 5);

    // A2 changes places with A1, the nearest of its role, and C keeps its position in the middle:
    // A1, C, A2 becomes A2, C, A1.
    second->moveUpButton()->click();
    EXPECT_EQ(names(), (QStringList{u"A2"_s, u"C"_s, u"A1"_s}));
    // The second role is investigator. Changing the role leaves the person's place in the list
    // alone; only the section changes, and the sections keep a fixed order even though C precedes
    // A1 in the paper.
    drawer->card(a1.id)->roleMenu()->actions()[1]->trigger();
    EXPECT_EQ(names(), (QStringList{u"A2"_s, u"C"_s, u"A1"_s}));
    EXPECT_EQ(paper->settings().titlePage.structuredAuthors[2].role, ContributorRole::investigator);
    ASSERT_TRUE(spinUntil([&] { return drawer->sectionTitles().size() == 3; }));
    EXPECT_EQ(drawer->sectionTitles(), (QStringList{u"Authors"_s, u"Investigators"_s, u"Collaborators"_s}));
    // The plain author line names only people with the author role, so A1 drops out of it here and
    // returns with the undo.
    EXPECT_EQ(paper->settings().titlePage.authors, u"A2"_s);
    undo.undo();
    EXPECT_EQ(paper->settings().titlePage.structuredAuthors[2].role, ContributorRole::author);
    EXPECT_EQ(paper->settings().titlePage.authors, u"A2, A1"_s);
}

TEST_F(DocumentSetupDrawerTest, DroppingACardReordersAndUndoes)
{
    const AuthorEntry a = drawerPerson(u"A"_s);
    const AuthorEntry b = drawerPerson(u"B"_s);
    const AuthorEntry c = drawerPerson(u"C"_s);
    open({a, b, c});
    // A is taken out and put back behind C, so A, B, C becomes B, C, A.
    drop(a.id, {c.id, AuthorDropPlacement::after});
    ASSERT_TRUE(spinUntil([&] { return names() == QStringList{u"B"_s, u"C"_s, u"A"_s}; }));
    EXPECT_EQ(paper->settings().titlePage.authors, u"B, C, A"_s);
    // Waits for the cards to take the new order, because the next drop looks its slot up among
    // those of the drawer.
    ASSERT_TRUE(spinUntil([&] { return drawer->cards().first()->author().id == b.id; }));
    // A drop in place changes nothing and leaves no step.
    const int steps = undo.count();
    // B is dropped behind itself, the place it already has.
    drop(b.id, {b.id, AuthorDropPlacement::after});
    // Gives the drag time to end; the undo count below is what decides the test.
    spinUntil([&] { return !drawer->draggingAuthor(); });
    EXPECT_EQ(undo.count(), steps);
    // One undo is enough to return to the first order, since the drop in place left nothing of its
    // own on the stack.
    undo.undo();
    EXPECT_EQ(names(), (QStringList{u"A"_s, u"B"_s, u"C"_s}));
}

TEST_F(DocumentSetupDrawerTest, RemovingAPersonIsUndoable)
{
    const AuthorEntry a = drawerPerson(u"A"_s, ContributorRole::author, u"Uni"_s);
    const AuthorEntry b = drawerPerson(u"B"_s, ContributorRole::author, u"Lab"_s);
    open({a, b});
    drawer->card(a.id)->removeButton()->click();
    EXPECT_EQ(names(), QStringList{u"B"_s});
    // The plain affiliation line is worked out again from those who remain, so only B's is left.
    EXPECT_EQ(paper->settings().titlePage.affiliation, u"Lab"_s);
    ASSERT_TRUE(spinUntil([&] { return drawer->cards().size() == 1; }));
    undo.undo();
    EXPECT_EQ(names(), (QStringList{u"A"_s, u"B"_s}));
    // The plain lines as they were: opening the drawer did not write them.
    EXPECT_EQ(paper->settings().titlePage.affiliation, QString());
    // An empty undo text means the stack is back at its start: opening the drawer pushed no step.
    EXPECT_EQ(undo.undoText(), QString());
    EXPECT_EQ(undo.redoText(), u"Remove Person"_s);
}

TEST_F(DocumentSetupDrawerTest, ThePeopleLibraryIsOfferedAndFilled)
{
    // The user's own entry has no name and still has to be offered, so the menu needs a label for
    // it that does not depend on one.
    AuthorEntry me = drawerPerson(QString());
    AuthorEntry lena = drawerPerson(u"Lena Berg"_s);
    lena.orcid = u"0000-0002-1825-0097"_s;
    // A name made of a single space counts as no name.
    AuthorEntry unnamed = drawerPerson(u" "_s);
    // The user's own entry is put last here, so its first place in the menu must come from the
    // ordering and not from the stored list.
    library.library = {{unnamed, lena, me}, me.id};
    // Same ORCID as Lena Berg, but another name and another id: the library entry must be
    // recognised by the ORCID and is then not offered again.
    AuthorEntry sameOrcid = drawerPerson(u"L. Berg"_s);
    sameOrcid.orcid = lena.orcid;
    open({sameOrcid, drawerPerson(u"New Colleague"_s)});
    EXPECT_EQ(menuTitles(*drawer->addMenu()),
        (QStringList{u"New author"_s, u"-"_s, u"Me · me"_s, u"Unnamed person"_s, u"Lena Berg"_s, u"-"_s,
            u"New investigator"_s, u"New collaborator"_s}));
    EXPECT_FALSE(menuItem(*drawer->addMenu(), u"Lena Berg"_s)->isEnabled());
    EXPECT_TRUE(menuItem(*drawer->addMenu(), u"Unnamed person"_s)->isEnabled());

    // The first person is already in the library by ORCID, so there is nothing to save; the second
    // is unknown to it and gets the button.
    EXPECT_FALSE(drawer->cards()[0]->saveButton()->isVisibleTo(drawer.get()));
    QAbstractButton* save = drawer->cards()[1]->saveButton();
    ASSERT_TRUE(save->isVisibleTo(drawer.get()));
    save->click();
    ASSERT_EQ(library.library.people.size(), 4);
    EXPECT_EQ(library.library.people.last().name, u"New Colleague"_s);
    // Saving appends to the three people there and must leave the mark for the user's own entry as
    // it was.
    EXPECT_EQ(library.library.meID, me.id);
    ASSERT_TRUE(spinUntil(
        [&] { return drawer->cards().size() == 2 && !drawer->cards()[1]->saveButton()->isVisibleTo(drawer.get()); }));

    // The person from the library enters the paper under a new id, so the paper's entry and the
    // library's stay separate.
    menuItem(*drawer->addMenu(), u"Me · me"_s)->trigger();
    EXPECT_EQ(paper->settings().titlePage.structuredAuthors.size(), 3);
    EXPECT_NE(paper->settings().titlePage.structuredAuthors.last().id, me.id);
}

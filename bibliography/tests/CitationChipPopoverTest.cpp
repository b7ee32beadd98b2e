// A citation chip's popover on a real editor: what its header says of the
// chip, picking and removing edit the manuscript in one undo step each, the
// renamed-key link, the library drawer and the Zotero item.

#include "BibliographyFixture.h"
#include "bibliography/ChipFooterLink.h"
#include "bibliography/ChipPopoverHeader.h"
#include "bibliography/ChipPopoverNote.h"
#include "bibliography/CitationPickerList.h"
#include "editor/TextUndoRecorder.h"
#include "model/PaperNotifications.h"
#include "testing/Waiting.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using bibliographytest::BibliographyFixture;

class CitationChipPopoverTest : public BibliographyFixture { };

// Each row goes through the whole path: open the popover on the chip, filter to one reference,
// press Return, compare the text, undo. The heading row is there because its text has another
// size, which the new chip must take over.
TEST_F(CitationChipPopoverTest, PickingAnotherReferenceRewritesTheCitationInOneUndoStep)
{
    struct Row {
        const char* name;
        QString manuscript;
        QString picked;
    };
    const QList<Row> rows{
        {"InABodyParagraph", u"See [@alpha] here.\n"_s, u"See [@beta] here."_s},
        {"InAHeading", u"# On [@alpha]\n\nText.\n"_s, u"# On [@beta]"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A fatal failure inside a helper ends only the helper. This wrapper ends the test as
        // well, so that nothing below runs on a paper that didn't open.
        ASSERT_NO_FATAL_FAILURE(openPaper(row.manuscript));
        const QString before = manuscript();
        // Measured before the edit, since the old chip and its format are gone afterwards.
        const qreal size = characterFormatAt(document(), chip(u"alpha"_s)).font().pointSizeF();
        CitationPopoverView* view = openPopover(u"alpha"_s);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->picker()->selectedReference()->key, u"alpha"_s) << "the cited key is preselected";

        // The word matches one of the three references, so Return has a single row left to pick.
        QTest::keyClicks(view->picker()->filterField(), u"second"_s);
        ASSERT_EQ(view->picker()->shownReferences().size(), 1);
        QTest::keyClick(view->picker()->filterField(), Qt::Key_Return);
        // Lets the event loop run for a moment, so that closing work posted by the pick is done
        // before the popover is looked for.
        QTest::qWait(20);
        EXPECT_EQ(popovers->popover(), nullptr) << "picking closes the popover";

        EXPECT_TRUE(manuscript().contains(row.picked)) << manuscript().toStdString();
        const int picked = chip(u"beta"_s);
        ASSERT_GE(picked, 0);
        EXPECT_EQ(characterFormatAt(document(), picked).font().pointSizeF(), size) << "the chip keeps its size";

        // A single undo has to bring back the exact earlier text. Had the pick made two steps, one
        // of them would still show here.
        text()->undoRecorder().undo();
        EXPECT_EQ(manuscript(), before);
    }
}

TEST_F(CitationChipPopoverTest, OneClickOnAnotherReferenceRewritesTheChip)
{
    ASSERT_NO_FATAL_FAILURE(openPaper(u"See [@alpha] here.\n"_s));
    CitationPopoverView* view = openPopover(u"alpha"_s);
    ASSERT_NE(view, nullptr);
    QListWidget* list = view->picker()->list();
    ASSERT_EQ(list->count(), 3);
    // visualItemRect() gives viewport coordinates, so the click goes to the viewport and not to
    // the list itself. Row 2 is the third reference, gamma.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(2)).center());
    // The close need not happen within the click, so the test waits for it before reading the
    // text.
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return popovers->popover() == nullptr; }));
    EXPECT_EQ(manuscript(), u"See [@gamma] here.\n"_s);
}

// Three states are told apart: a key in the library, a key with a known new name, and a key that
// is neither. For instance "old" with a rename to "gamma" gives the title "Renamed to @gamma" and
// a link that updates, while "ghost" with no rename gives a link that adds.
TEST_F(CitationChipPopoverTest, TheHeaderAndItsLinkFollowWhatTheChipCites)
{
    struct Row {
        const char* name;
        QString cited;
        QMap<QString, CitationKeyRename> renames;
        CitationPopoverView::State state;
        QString title;
        QString link;
        QString hint;
        // No value means that the view has no journal note at all.
        std::optional<QString> journal;
    };
    const QList<Row> rows{
        {"CitedInAJournal", u"alpha"_s, {}, CitationPopoverView::State::cited, u"Alpha 2020"_s,
            u"Edit in Library\u2026"_s, u"Open this reference in the Bibliography Library"_s, u"Journal of Tests"_s},
        {"CitedWithoutJournal", u"beta"_s, {}, CitationPopoverView::State::cited, u"Beta 2019"_s,
            u"Edit in Library\u2026"_s, u"Open this reference in the Bibliography Library"_s, std::nullopt},
        {"Renamed", u"old"_s, {{u"old"_s, {u"gamma"_s, Date::now()}}}, CitationPopoverView::State::renamed,
            u"Renamed to @gamma"_s, u"Update to @gamma"_s, u"Cite @gamma everywhere this document cites @old"_s,
            std::nullopt},
        {"Missing", u"ghost"_s, {}, CitationPopoverView::State::missing, u"Not in your library"_s,
            u"Add to Library\u2026"_s, u"Add this reference to the Bibliography Library"_s, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PaperSettings settings;
        settings.references = bibliographytest::bibliography();
        // Only the first reference, alpha, becomes an article with a journal. That is why beta's
        // row expects no note.
        settings.references[0].entryType = u"article"_s;
        settings.references[0].fields.insert(u"journal"_s, u"Journal of Tests"_s);
        settings.citationKeyRenames = row.renames;
        ASSERT_NO_FATAL_FAILURE(openPaper(u"See [@"_s + row.cited + u"].\n"_s, settings));
        CitationPopoverView* view = openPopover(row.cited);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->state(), row.state);
        EXPECT_EQ(view->header()->caption(), u"@"_s + row.cited);
        EXPECT_EQ(view->header()->title(), row.title);
        ASSERT_NE(view->stateLink(), nullptr);
        EXPECT_EQ(view->stateLink()->text(), row.link);
        EXPECT_EQ(view->stateLink()->toolTip(), row.hint);
        EXPECT_TRUE(view->stateLink()->isEmphasized());
        // Both sides are yes-or-no values, so this one line checks that the symbol is there when
        // the key is missing and absent in the other two states.
        EXPECT_EQ(view->stateLink()->symbol().has_value(), row.state == CitationPopoverView::State::missing)
            << "only adding shows a symbol";
        // For a renamed key the state link updates the citation instead of opening the library, so
        // there is no library button then.
        EXPECT_EQ(view->openLibraryButton() == nullptr, row.state == CitationPopoverView::State::renamed)
            << "a renamed key is updated, not added";
        // A missing note is turned into an empty optional, so that one comparison covers both its
        // absence and its text.
        EXPECT_EQ(view->containerNote() != nullptr ? std::optional(view->containerNote()->text()) : std::nullopt,
            row.journal);
        ASSERT_NE(view->picker(), nullptr);
        EXPECT_EQ(view->picker()->shownReferences().size(), 3) << "every reference can be cited instead";
        EXPECT_EQ(view->removeButton()->text(), u"Remove"_s);
        EXPECT_EQ(view->removeButton()->toolTip(), u"Delete this citation from the text"_s);
    }
}

// The view is built straight from a model, with no editor or paper. The model holds just the cited
// key, so the key counts as missing and there is nothing to pick from, yet the link and Remove are
// still offered.
TEST(CitationPopoverViewTest, AnEmptyLibraryLeavesThePickerOut)
{
    CitationPopoverModel model;
    model.currentKey = u"ghost"_s;
    CitationPopoverView view(model);
    EXPECT_EQ(view.header()->title(), u"Not in your library"_s);
    EXPECT_EQ(view.picker(), nullptr);
    EXPECT_EQ(view.openSourceButton(), nullptr);
    ASSERT_NE(view.stateLink(), nullptr);
    EXPECT_NE(view.removeButton(), nullptr);

    view.setOpenFailure(u"First"_s);
    view.setOpenFailure(u"Second"_s);
    EXPECT_EQ(view.failureNote()->text(), u"Second"_s) << "a later failure replaces the message";
}

TEST_F(CitationChipPopoverTest, RemoveTakesTheChipOutAndUndoPutsItBack)
{
    ASSERT_NO_FATAL_FAILURE(openPaper(u"See [@alpha] here.\n"_s));
    const QString before = manuscript();
    // Taken while the chip still exists; after the removal this position is where the caret should
    // be.
    const int at = chip(u"alpha"_s);
    CitationPopoverView* view = openPopover(u"alpha"_s);
    ASSERT_NE(view, nullptr);
    QTest::mouseClick(view->removeButton(), Qt::LeftButton);
    QTest::qWait(20);
    EXPECT_EQ(popovers->popover(), nullptr);
    // Asks the paper itself, which shows that the removal has already reached it. The two spaces
    // are those that stood on either side of the chip.
    EXPECT_EQ(paper->manuscript(), u"See  here.\n"_s) << "written at once";
    // An empty range at the chip's old place: the caret is left there and nothing is selected.
    EXPECT_EQ(text()->selection(), (TextRange{at, 0}));

    text()->undoRecorder().undo();
    EXPECT_EQ(manuscript(), before);
}

// A rename is offered only if the cited key is no longer in the bibliography and the chain of
// renames ends at a key that is. "older" to "old" to "gamma" therefore offers gamma, not the step
// in between.
TEST_F(CitationChipPopoverTest, TheRenamedKeyRowAppearsOnlyForAKeyRenamedToAnExistingOne)
{
    struct Row {
        const char* name;
        QString cited;
        QMap<QString, CitationKeyRename> renames;
        std::optional<QString> renamedKey;
    };
    const Date at = Date::now();
    const QList<Row> rows{
        {"RenamedOnce", u"old"_s, {{u"old"_s, {u"alpha"_s, at}}}, u"alpha"_s},
        {"RenamedTwice", u"older"_s, {{u"older"_s, {u"old"_s, at}}, {u"old"_s, {u"gamma"_s, at}}}, u"gamma"_s},
        {"StillInTheBibliography", u"alpha"_s, {{u"alpha"_s, {u"beta"_s, at}}}, std::nullopt},
        {"RenamedToAKeyThatIsGone", u"old"_s, {{u"old"_s, {u"gone"_s, at}}}, std::nullopt},
        {"NeverRenamed", u"ghost"_s, {}, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PaperSettings settings;
        settings.citationKeyRenames = row.renames;
        ASSERT_NO_FATAL_FAILURE(openPaper(u"See [@"_s + row.cited + u"].\n"_s, settings));
        CitationPopoverView* view = openPopover(row.cited);
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->model().renamedKey, row.renamedKey);
        EXPECT_EQ(view->updateRenamedButton() != nullptr, row.renamedKey.has_value());
        if (!row.renamedKey.has_value())
            continue;

        // The callback writes into this list, which lives for one row only, so the connection is
        // cut before the row ends.
        QList<std::pair<QString, QString>> renamed;
        const QMetaObject::Connection connection = QObject::connect(popovers, &CitationChipPopovers::citationKeyRenamed,
            [&renamed](const QString& oldKey, const QString& newKey) {
                renamed.append({oldKey, newKey});
            });
        QTest::mouseClick(view->updateRenamedButton(), Qt::LeftButton);
        QObject::disconnect(connection);
        // The connection is already gone here, so the signal must have been sent once during the
        // click itself.
        ASSERT_EQ(renamed.size(), 1);
        EXPECT_EQ(renamed[0].first, row.cited);
        // For a key renamed twice the signal carries the cited key and the final one, "older" and
        // "gamma".
        EXPECT_EQ(renamed[0].second, *row.renamedKey);
    }
}

// The button follows whether a drawer is registered: disabled without one, and with one it opens
// the drawer at the entry, or at a new entry for a key the library lacks.
TEST_F(CitationChipPopoverTest, OpenInLibraryNeedsADrawerAndOpensItAtTheEntryOrANewOne)
{
    ASSERT_NO_FATAL_FAILURE(openPaper(u"See [@alpha] and [@ghost].\n"_s));
    CitationPopoverView* view = openPopover(u"alpha"_s);
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->openLibraryButton()->isEnabled()) << "no drawer yet";

    bibliographytest::RecordingDrawer drawer;
    const ProviderRegistration registration = controller.providers().add<LibraryDrawerProvider>(drawer);
    for (const QString& key : {u"alpha"_s, u"ghost"_s}) {
        // A new popover is opened for each key; the view from before the drawer was registered is
        // not used again.
        view = openPopover(key);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->openLibraryButton()->isEnabled());
        QTest::mouseClick(view->openLibraryButton(), Qt::LeftButton);
        QTest::qWait(20);
        EXPECT_EQ(popovers->popover(), nullptr);
    }
    // A tap on the citation reaches the drawer as well, with no popover or button involved, and
    // adds the third focus below.
    Q_EMIT text()->citationTapped(u"alpha"_s);
    // The list is compared in order: alpha and ghost from the two button clicks, then alpha from
    // the tap.
    EXPECT_EQ(drawer.focuses,
        (QList<BibliographyLibraryFocus>{BibliographyLibraryFocus::entry(u"alpha"_s),
            BibliographyLibraryFocus::newEntry(u"ghost"_s), BibliographyLibraryFocus::entry(u"alpha"_s)}));
}

// Covers the three outcomes: no link and so no button, a malformed link that leaves the popover
// open with a message, and a good link that opens the item and closes the popover.
TEST_F(CitationChipPopoverTest, OpenInZoteroOnlyForALinkedReferenceAndShowsWhyItFailed)
{
    struct Row {
        const char* name;
        std::optional<QString> itemKey; // none: the reference is not linked
        bool desktopOpens;
        std::optional<QString> failure; // none: the popover closes
    };
    const QList<Row> rows{
        {"NotLinked", std::nullopt, true, std::nullopt},
        {"ALinkThatIsNoItemKey", u"not a key"_s, true, u"This citation's Zotero link isn't valid."_s},
        {"ZoteroNotAnsweringButTheItemOpens", u"ABCD1234"_s, true, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PaperSettings settings;
        settings.references = bibliographytest::bibliography();
        if (row.itemKey.has_value()) {
            ReferenceSource source;
            source.provider = u"zotero"_s;
            source.itemKey = *row.itemKey;
            // Sources are stored under the reference's own id, not its citation key.
            settings.referenceSources.insert(json::uuidString(settings.references[0].id), source);
        }
        // The fixture collects opened addresses across rows, so each row starts from an empty
        // list.
        openedUrls.clear();
        ASSERT_NO_FATAL_FAILURE(openPaper(u"See [@alpha].\n"_s, settings, row.desktopOpens));
        CitationPopoverView* view = openPopover(u"alpha"_s);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->openSourceButton() != nullptr, row.itemKey.has_value());
        // The note exists from the start but is hidden until there is a failure to show.
        EXPECT_FALSE(view->failureNote()->isVisible());
        if (!row.itemKey.has_value())
            continue;
        EXPECT_EQ(view->openSourceButton()->text(), u"Open PDF"_s);
        // Watched in place of the view: it turns null when the host is deleted, which is how a
        // successful opening is noticed below.
        QPointer<ChipPopoverHost> host = popovers->popover();
        QTest::mouseClick(view->openSourceButton(), Qt::LeftButton);
        if (row.failure.has_value()) {
            // The result may arrive after the click has returned, so both branches wait for their
            // own sign of it.
            ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return view->openFailure().has_value(); }));
            EXPECT_EQ(view->openFailure(), row.failure);
            EXPECT_TRUE(view->failureNote()->isVisible());
            EXPECT_EQ(view->failureNote()->text(), *row.failure);
            EXPECT_NE(host, nullptr) << "the popover stays to show the failure";
        } else {
            ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return host == nullptr; }));
            // The address ends in the linked item key, and exactly one was opened.
            EXPECT_EQ(openedUrls, (QList<QUrl>{QUrl(u"zotero://select/library/items/ABCD1234"_s)}));
        }
    }
}

TEST_F(CitationChipPopoverTest, OpeningASecondPopoverClosesTheFirst)
{
    ASSERT_NO_FATAL_FAILURE(openPaper(u"See [@alpha] and [@beta].\n"_s));
    ASSERT_NE(openPopover(u"alpha"_s), nullptr);
    // Kept before the second opening, since popover() then returns the new host.
    QPointer<ChipPopoverHost> first = popovers->popover();
    CitationPopoverView* second = openPopover(u"beta"_s);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(first->isVisible());
    EXPECT_NE(popovers->popover(), first);
    EXPECT_EQ(second->model().currentKey, u"beta"_s);
}

TEST_F(CitationChipPopoverTest, EscapeClosesThePopoverAndGivesTheKeyboardBack)
{
    ASSERT_NO_FATAL_FAILURE(openPaper(u"See [@alpha] and [@beta].\n"_s));
    CitationPopoverView* view = openPopover(u"alpha"_s);
    ASSERT_NE(view, nullptr);
    QPointer<ChipPopoverHost> host = popovers->popover();
    // The key goes to the filter field, so Escape has to work while the user is typing a search.
    QTest::keyClick(view->picker()->filterField(), Qt::Key_Escape);
    QTest::qWait(20);
    EXPECT_EQ(host, nullptr);
    // Asks the window which of its widgets holds the focus, which doesn't depend on the window
    // being the active one.
    EXPECT_EQ(text()->window()->focusWidget(), text()) << "the keyboard is back in the text";
    EXPECT_EQ(manuscript(), u"See [@alpha] and [@beta].\n"_s) << "closing changes nothing";
}

} // namespace
} // namespace lumivarka

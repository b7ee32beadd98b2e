// The window's root view over a real paper and a real editor: which
// notifications it acts on, the comment highlights, the CRDT copy of the
// text, the title, and when it follows the package on disk.

#include "app/EditorView.h"

#include "AppTesting.h"
#include "app/ExportFlow.h"
#include "app/FocusedWindowValues.h"
#include "bibliography/CitationChipPopovers.h"
#include "document/CollaborationSession.h"
#include "document/PaperDocument.h"
#include "document/ShareInfoProvider.h"
#include "editor/CommentHighlights.h"
#include "editor/EditorController.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "editor/ReferenceAdoption.h"
#include "model/PaperNotifications.h"
#include "model/Reference.h"
#include "model/ReferenceSource.h"
#include "platform/NotificationCenter.h"
#include "platform/PreferencesStore.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using apptest::ReadOnlySharedProvider;

// One static provider serves every view that names none. It has to outlive the call that returns
// it, because showView() binds the result to a reference as its default argument.
const ShareInfoProvider& localFiles()
{
    static const LocalShareInfoProvider provider;
    return provider;
}

// The order of the members matters: C++ destroys them last to first, so the view goes before the
// undo stack and the paper it was given bare pointers to.
struct OpenView {
    std::unique_ptr<PaperDocument> paper;
    QUndoStack undo;
    std::unique_ptr<EditorView> view;
};

// Gives null when the package cannot be opened or the window does not appear in time, so callers
// assert the result before using it. With a `path` the text comes from the package and
// `manuscript` is ignored; without one the paper lives in memory only and the view is told of no
// file.
std::unique_ptr<OpenView> showView(const QString& manuscript, std::optional<QString> path = std::nullopt,
    const ShareInfoProvider& shareInfo = localFiles())
{
    // On the heap, so that the address of `undo` handed to the view below stays the same when
    // ownership passes to the caller.
    auto open = std::make_unique<OpenView>();
    if (path) {
        auto opened = PaperDocument::openPackage(*path);
        if (!opened)
            return nullptr;
        open->paper = std::move(*opened);
    } else {
        open->paper = std::make_unique<PaperDocument>(manuscript, PaperSettings{}, FileMap{}, FileMap{});
    }
    open->view = std::make_unique<EditorView>(open->paper.get(), true, path, &open->undo, shareInfo);
    open->view->resize(800, 600);
    open->view->show();
    // show() only asks for the window; this runs the event loop until the window system has
    // exposed it, or gives up after a timeout.
    if (!QTest::qWaitForWindowExposed(open->view.get()))
        return nullptr;
    return open;
}

// References picked in one window's editor reach that window's paper, with
// their sources, and no other paper.
TEST(EditorViewTest, AdoptedReferencesReachOnlyThePaperOfTheirEditor)
{
    auto first = showView(u"First."_s);
    auto second = showView(u"Second."_s);
    ASSERT_TRUE(first && second);

    Reference reference;
    reference.key = u"smith2020"_s;
    ReferenceSource source;
    source.itemKey = u"ITEM1"_s;
    // Each paper takes its turn as the picked one, so the test cannot pass merely because
    // references go to the first or the last window opened.
    for (OpenView* picked : {first.get(), second.get()}) {
        for (OpenView* open : {first.get(), second.get()}) {
            // Both papers start each round empty. Without this the first paper would still hold
            // its reference from round one when round two expects it to have none.
            PaperSettings cleared = open->paper->settings();
            cleared.references.clear();
            cleared.referenceSources.clear();
            open->paper->setSettings(cleared);
        }
        ReferenceAdoption* adoption = picked->view->controller()->providers().get<ReferenceAdoption>();
        ASSERT_NE(adoption, nullptr);
        // The sources are keyed by the reference's id as a string, not by its citation key
        // `smith2020`; the lookup below uses the same id.
        adoption->adoptReferences({reference}, {{reference.id.toString(), source}});
        for (OpenView* open : {first.get(), second.get()}) {
            const PaperSettings& settings = open->paper->settings();
            const bool isPicked = open == picked;
            EXPECT_EQ(settings.references.size(), isPicked ? 1 : 0);
            // For an id that is not there, value() gives a default source with an empty item key,
            // which is what the paper not picked must show.
            EXPECT_EQ(
                settings.referenceSources.value(reference.id.toString()).itemKey, isPicked ? u"ITEM1"_s : QString());
        }
    }
}

TEST(EditorViewTest, ARenamedCitationKeyIsRewrittenInThePaperItNames)
{
    // Two plain citations to rewrite and two near misses: `@leeds` merely begins with the key, and
    // `[@lee; @kim]` holds it in a group. The expected text below keeps both near misses as they
    // were.
    auto first = showView(u"See [@lee] and [@lee], not [@leeds] or [@lee; @kim]."_s);
    auto second = showView(u"Also [@lee]."_s);
    ASSERT_TRUE(first && second);
    // What a citation chip's popover in the view asks.
    const auto rename = [](const OpenView& open, const QString& oldKey, const QString& newKey) {
        // The popovers are found through the view's own object tree, so the rename starts from
        // that window. A failed assertion in here leaves only the lambda, not the test.
        auto* popovers = open.view->findChild<CitationChipPopovers*>();
        ASSERT_NE(popovers, nullptr);
        popovers->updateRenamedCitation(oldKey, newKey);
    };

    rename(*first, u"lee"_s, u"lee2019"_s);
    EXPECT_EQ(first->paper->manuscript(), u"See [@lee2019] and [@lee2019], not [@leeds] or [@lee; @kim]."_s);
    EXPECT_EQ(second->paper->manuscript(), u"Also [@lee]."_s) << "another paper is left alone";

    // Now the other way round. The first paper still has `@lee` inside its group, so a rename that
    // strayed there would have something to find.
    rename(*second, u"lee"_s, u"li"_s);
    EXPECT_EQ(second->paper->manuscript(), u"Also [@li]."_s);
    EXPECT_EQ(first->paper->manuscript(), u"See [@lee2019] and [@lee2019], not [@leeds] or [@lee; @kim]."_s);
}

TEST(EditorViewTest, EveryManuscriptChangeReachesTheCrdtTextAndAnnouncesComments)
{
    auto open = showView(u"Alpha beta."_s);
    ASSERT_TRUE(open);
    // The spy counts from here on, so signals sent while the window was opening cannot satisfy the
    // check at the end.
    QSignalSpy announced(open->paper.get(), &PaperDocument::commentsChanged);

    open->paper->setManuscript(u"Alpha beta gamma."_s);
    // Read straight after the change with no turn of the event loop between, so the copy has to be
    // up to date by the time setManuscript() returns.
    EXPECT_EQ(open->paper->crdtStore().text(), std::optional<QString>(u"Alpha beta gamma."_s));
    EXPECT_FALSE(announced.isEmpty());
}

TEST(EditorViewTest, HighlightsFollowUnresolvedAnchoredCommentsOfThisPaperOnly)
{
    auto open = showView(u"One two three four."_s);
    auto other = showView(u"Other paper."_s);
    ASSERT_TRUE(open && other);
    PaperCRDTStore& store = open->paper->crdtStore();
    const auto anchored = store.addComment(u"A"_s, u"AA"_s, u"Note"_s, Date::now(), u"two"_s);
    ASSERT_TRUE(anchored);
    // The range is half open: in "One two three four." the word "two" takes up 4, 5 and 6, and
    // "four" below runs from 14 up to 18.
    ASSERT_TRUE(store.setCommentMark(ScalarRange{4, 7}, *anchored));
    const auto resolved = store.addComment(u"A"_s, u"AA"_s, u"Done"_s, Date::now(), u"four"_s);
    ASSERT_TRUE(resolved);
    ASSERT_TRUE(store.setCommentMark(ScalarRange{14, 18}, *resolved));
    ASSERT_TRUE(store.setResolved(true, *resolved));
    ASSERT_TRUE(store.addComment(u"A"_s, u"AA"_s, u"Orphan"_s, Date::now(), u"gone"_s)) << "no anchor at all";

    // By now the store holds a comment worth highlighting, so an empty list here shows that the
    // view did not refresh on the wrong paper's signal.
    other->paper->announceCommentsChanged();
    EXPECT_TRUE(open->view->commentHighlights().isEmpty()) << "another paper's announcement";

    open->paper->announceCommentsChanged();
    ASSERT_EQ(open->view->commentHighlights().size(), 1);
    EXPECT_EQ(open->view->commentHighlights().first().id, *anchored);
}

TEST(EditorViewTest, TitleAndHeaderSignatureFollowTheTitlePage)
{
    // The title is trimmed at both ends, and one that is nothing but white space counts as
    // missing.
    PaperSettings settings;
    settings.titlePage.title = u"  \n "_s;
    EXPECT_EQ(EditorView::documentTitle(settings), u"Untitled"_s);
    settings.titlePage.title = u"  Results \n"_s;
    EXPECT_EQ(EditorView::documentTitle(settings), u"Results"_s);

    settings.titlePage.structuredAuthors.append(AuthorEntry{});
    settings.titlePage.customFields.append(MetadataField{QUuid::createUuid(), u"Subtitle"_s, u"One"_s});
    // The baseline has one blank author and a subtitle of "One"; each copy below changes a single
    // thing from it, so a differing signature has only one possible cause.
    const int base = EditorView::titleBlockSignature(settings);

    PaperSettings subtitle = settings;
    subtitle.titlePage.customFields[0].value = u"Two"_s;
    EXPECT_EQ(EditorView::titleBlockSignature(subtitle), base) << "the subtitle is not the header's";

    PaperSettings renamed = settings;
    renamed.titlePage.structuredAuthors[0].name = u"Ada"_s;
    EXPECT_NE(EditorView::titleBlockSignature(renamed), base);
    PaperSettings language = settings;
    language.language = DocumentLanguage::german;
    EXPECT_NE(EditorView::titleBlockSignature(language), base);
    PaperSettings shifted = settings;
    // The same "X" stands once as affiliation and once as name. A signature that ran the values
    // together without marking their fields would come out equal for the two.
    shifted.titlePage.structuredAuthors[0].affiliation = u"X"_s;
    PaperSettings shiftedOther = settings;
    shiftedOther.titlePage.structuredAuthors[0].name = u"X"_s;
    EXPECT_NE(EditorView::titleBlockSignature(shifted), EditorView::titleBlockSignature(shiftedOther));
}

TEST(EditorViewTest, TheHeaderSignatureSettlesAfterTheLastTitleBlockChange)
{
    auto open = showView(u"Text."_s);
    ASSERT_TRUE(open);
    // Waits for the signature set at opening to settle first, so that the wait at the end can only
    // be met by the changes made below.
    ASSERT_TRUE(apptest::spinUntil(
        [&] { return open->view->headerSignature() == EditorView::titleBlockSignature(open->paper->settings()); }));
    QElapsedTimer sinceLastChange;
    for (const QString& name : {u"A"_s, u"Ad"_s, u"Ada"_s}) {
        PaperSettings settings = open->paper->settings();
        settings.titlePage.structuredAuthors = {AuthorEntry{}};
        settings.titlePage.structuredAuthors[0].name = name;
        open->paper->setSettings(settings);
        // Restarted at each change, so the time tested after the loop runs from the last one,
        // "Ada". On an idle machine that is roughly the 50 ms of the final spin.
        sinceLastChange.start();
        apptest::spin(50ms);
    }
    // A loaded machine may run the event loop late: the check of "not yet"
    // counts only when it ran before the settling delay was up.
    if (sinceLastChange.elapsed() < 300) {
        EXPECT_NE(open->view->headerSignature(), EditorView::titleBlockSignature(open->paper->settings()))
            << "not while the changes keep coming";
    }
    EXPECT_TRUE(apptest::spinUntil(
        [&] { return open->view->headerSignature() == EditorView::titleBlockSignature(open->paper->settings()); }));
}

TEST(EditorViewTest, FollowsThePackageOnlyWhileShownAndWhileThePaperHasAFile)
{
    // Declared before the view, so the folder is removed only after the view that follows a file
    // in it is gone.
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Paper.lumivarka"_s);
    apptest::writePaper(path, u"Saved text."_s);

    auto fresh = showView(u"New."_s);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->view->syncCoordinator(), nullptr) << "a paper never saved has nothing to follow";
    EXPECT_FALSE(fresh->view->controller()->fileURL.has_value());
    // The package was written beforehand, so the path given here already leads to a file that can
    // be read.
    fresh->view->setFilePath(path);
    ASSERT_NE(fresh->view->syncCoordinator(), nullptr) << "the first save starts following the file";
    EXPECT_EQ(fresh->view->syncCoordinator()->presentedItemPath(), path);
    EXPECT_TRUE(fresh->view->syncCoordinator()->hasPendingRead()) << "a first read is scheduled";
    EXPECT_EQ(fresh->view->controller()->fileURL, QUrl::fromLocalFile(path));

    fresh->view->hide();
    EXPECT_EQ(fresh->view->syncCoordinator(), nullptr) << "closing the window stops following";
    fresh->view->show();
    EXPECT_NE(fresh->view->syncCoordinator(), nullptr);
}

TEST(EditorViewTest, PublishesItsControllerAndExportForTheMenus)
{
    auto open = showView(u"Text."_s);
    ASSERT_TRUE(open);
    const FocusedWindowValues values = FocusedValuesBoard::instance().valuesOf(open->view.get());
    EXPECT_EQ(values.editorController, open->view->controller());
    ASSERT_NE(values.exportCommand, nullptr);
    // The cast turns the flow into the base type the menus see, so that both sides are compared as
    // the same kind of pointer.
    EXPECT_EQ(values.exportCommand, static_cast<ExportCommandTarget*>(open->view->exportFlow()));
    EXPECT_TRUE(values.exportCommand->canExport());
    open->view.reset();
}

// The Writing pane's length counts switch is the preference every window
// reads when it opens.
TEST(EditorViewTest, AWindowShowsLengthCountsAsThePreferenceSaysWhenItOpens)
{
    const QString key = u"lumivarka.showsLengthCounts"_s;
    // Unset, off and on. With nothing stored the counts are expected to show, hence value_or(true)
    // below. The preference is written before the window is opened, since opening is when it must
    // be read.
    for (const std::optional<bool> preference : {std::optional<bool>(), std::optional(false), std::optional(true)}) {
        if (preference)
            PreferencesStore::standard().setBool(key, *preference);
        else
            PreferencesStore::standard().remove(key);
        auto open = showView(u"Text."_s);
        ASSERT_TRUE(open);
        EXPECT_EQ(open->view->editor()->inputs().look.showsLengthCounts, preference.value_or(true));
    }
    // The last round leaves the preference set to true; removing it lets later tests begin with
    // nothing stored.
    PreferencesStore::standard().remove(key);
}

TEST(EditorViewTest, ASharedReadOnlyFileMakesTheEditorReadOnly)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(u"Shared.lumivarka"_s);
    apptest::writePaper(path, u"Shared text."_s);
    static const ReadOnlySharedProvider readOnly;
    // The manuscript argument is empty because the text comes from the package. The provider is
    // static, so it outlasts the view that was given a reference to it.
    auto open = showView({}, path, readOnly);
    ASSERT_TRUE(open);
    // The provider's answer is checked at each place it has to reach: the collaboration session,
    // the paper, and finally the editor's inputs, where it turns editing off.
    EXPECT_TRUE(open->view->collaboration()->isShared());
    EXPECT_FALSE(open->view->collaboration()->canEdit());
    EXPECT_TRUE(open->paper->isShared());
    EXPECT_FALSE(open->view->editor()->inputs().isEditable);
}

} // namespace
} // namespace lumivarka

// A document window's life as a new user meets it: the Open dialog and where
// it and Save start, what the window is called, the notices it shows, and the
// papers kept when the program had to end before they were saved.

#include "AppTesting.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "app/MessageBar.h"
#include "app/PackageOpenDialog.h"
#include "document/PaperDocument.h"
#include "document/PaperPaths.h"
#include "document/QuickLookPreviewRenderer.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "platform/DisposableWork.h"
#include "platform/PreferencesStore.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileSystemModel>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QToolButton>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using apptest::spinUntil;

// Points HOME at a fresh folder for one test, as on a new account.
class ScopedHome {
public:
    // The old value is read in the initializer list, before the body overwrites it. The other way
    // round, the destructor would restore the test's folder.
    explicit ScopedHome(const QString& home)
        : m_previous(qgetenv("HOME"))
    {
        // The environment belongs to the whole process, so whatever reads HOME while this object
        // lives sees the test's folder. Tests create it before startController() for that reason.
        qputenv("HOME", home.toUtf8());
    }
    // Puts the old value back even when an ASSERT leaves the test early. Declared after the
    // QTemporaryDir it points at, it is destroyed first, so HOME stops naming that folder before
    // the folder is removed.
    ~ScopedHome() { qputenv("HOME", m_previous); }
    // A copy would restore HOME a second time, at whatever moment it happened to be destroyed.
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

private:
    QByteArray m_previous;
};

// Holds what one test's program run needs, but starts no controller by itself: a test first lays
// out its files and HOME, then calls startController(). Calling that again stands for the next
// start of the program, since folder, preferences and prompts carry over.
class DocumentWindowLifecycleTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body but still run TearDown(), which
    // therefore has to cope with there being no controller.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    void TearDown() override
    {
        // Tests that drive a dialog directly never start a controller.
        if (controller) {
            for (DocumentWindow* window : controller->windows())
                window->document()->requestEditorFlush();
            // Replaces any scripted answers left over, so that quit() gets "don't save" for up to
            // eight changed papers.
            prompts->unsavedChoices.assign(8, DocumentPrompts::UnsavedChoice::dontSave);
            controller->quit();
            // Windows may go only once the event loop runs, so quitting is given time to finish
            // before the members are destroyed.
            spinUntil([&] { return controller->windows().isEmpty(); });
        }
        // Checked last, so that it also covers questions raised by the quit above.
        EXPECT_TRUE(prompts->unexpected.isEmpty()) << prompts->unexpected.join(u", "_s).toStdString();
    }

    DocumentController& startController()
    {
        // The old controller has to be gone before the next one is built. Assigning over it would
        // construct the new one first, and both would hold the same preferences and recovery
        // folder for a moment.
        controller.reset();
        DocumentController::Options options;
        options.prompts = prompts;
        // Only the address is passed, so the store has to outlive the controller; the order of the
        // members below sees to that.
        options.preferences = &preferences;
        // Far longer than a test should take, so that what is found on disk comes from the saves a
        // test asks for and not from a timer.
        options.autosaveDelay = 60s;
        options.autosaveCeiling = 120s;
        // The same path at every start, which is how a second controller finds the papers the
        // first one kept.
        options.recoveryFolder = dir.filePath(u"recovery"_s);
        controller = std::make_unique<DocumentController>(options);
        return *controller;
    }

    // Sends the keys straight to the text view rather than to the focused widget, so a test need
    // not wait until the window is active.
    static void type(DocumentWindow* window, const QString& keys)
    {
        window->activateWindow();
        PaperColumnTextView* text = window->editorView()->editor()->textView();
        text->setFocus();
        QTest::keyClicks(text, keys);
    }

    // Turns the callback of the save into a return value by running the event loop until it
    // arrives. False means either that the save failed or that no answer came in time.
    bool saveTo(DocumentWindow* window, const QString& path)
    {
        std::optional<bool> result;
        controller->saveTo(window, path, [&](bool saved) { result = saved; });
        // The optional is read only after spinUntil() has seen a value in it; an empty one would
        // have nothing to dereference.
        return spinUntil([&] { return result.has_value(); }) && *result;
    }

    // Has to stay the first member: the initializer of the preferences below already asks it for a
    // path, and being destroyed last it keeps the folder until the others are done.
    QTemporaryDir dir;
    PreferencesStore preferences{dir.filePath(u"preferences.ini"_s)};
    // Shared with each controller through its options, so the recorded questions and errors
    // survive a restart within one test.
    std::shared_ptr<apptest::ScriptedPrompts> prompts = std::make_shared<apptest::ScriptedPrompts>();
    // Declared last, so it is destroyed first, while the preferences it points to still exist.
    std::unique_ptr<DocumentController> controller;
};

TEST(PaperPathsTest, DisplayTitleNamesThePaper)
{
    // An empty path stands for a paper that was never saved; the name only labels a failing case.
    struct Case {
        const char* name;
        QString title;
        std::optional<QString> path;
        QString expected;
    };
    // The title counts after trimming, so "  Results \n" gives "Results" while " " counts as none
    // and falls back to the file. A trailing slash is ignored, and only the last extension goes:
    // "v1.2.lumivarka" becomes "v1.2", not "v1".
    const Case cases[] = {
        {"TitlePageWins", u"  Results \n"_s, u"/p/First.lumivarka"_s, u"Results"_s},
        {"FileNameWithoutExtension", u""_s, u"/p/First.lumivarka"_s, u"First"_s},
        {"ExtensionInAnyCase", u" "_s, u"/p/Second.LUMIVARKA/"_s, u"Second"_s},
        {"InnerDotsStay", u""_s, u"/p/v1.2.lumivarka"_s, u"v1.2"_s},
        {"NeverSaved", u""_s, std::nullopt, u"Untitled"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paperPaths::displayTitle(c.title, c.path), c.expected) << c.name;
}

TEST(PaperPathsTest, PapersGoToTheDocumentsFolderOnlyWhenItExists)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ScopedHome scoped(home.path());
    // Nothing but the bare home folder exists yet, so the answer must be home itself and not a
    // path to a missing Documents folder. Both checks ask anew, so an answer remembered from the
    // first call would fail the second.
    EXPECT_EQ(paperPaths::defaultPapersFolder(), QDir::cleanPath(home.path())) << "a fresh account has none";
    ASSERT_TRUE(QDir(home.path()).mkdir(u"Documents"_s));
    EXPECT_EQ(paperPaths::defaultPapersFolder(), QDir::cleanPath(home.filePath(u"Documents"_s)));
}

TEST_F(DocumentWindowLifecycleTest, TheWindowAndItsQuestionsNameThePaperAndFollowItsTitleAndFile)
{
    startController();
    DocumentWindow* window = controller->newDocument();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // "[*]" is the place where Qt shows its mark for a modified window. windowTitle() returns the
    // text with the placeholder still in it, so these comparisons hold whether or not the paper
    // has changes.
    EXPECT_EQ(window->windowTitle(), u"Untitled[*]"_s);

    const QString first = dir.filePath(u"First.lumivarka"_s);
    type(window, u"Words."_s);
    ASSERT_TRUE(saveTo(window, first));
    EXPECT_EQ(window->windowTitle(), u"First[*]"_s);

    // This is a copy: the edit reaches the document, and through it the window title, only with
    // setSettings(). The title is checked without running the event loop, so it has to follow at
    // once.
    PaperSettings settings = window->document()->settings();
    settings.titlePage.title = u"Tides of the North Sea"_s;
    window->document()->setSettings(settings);
    EXPECT_EQ(window->windowTitle(), u"Tides of the North Sea[*]"_s);
    // The question is asked only to see which name it carries; answering no leaves the paper as it
    // is.
    prompts->revertAnswers.push_back(false);
    controller->revert(window);
    EXPECT_EQ(prompts->askedTitles, QStringList{u"Tides of the North Sea"_s});

    // With the title page empty again, the name has to come from the file.
    settings.titlePage.title.clear();
    window->document()->setSettings(settings);
    const QString moved = dir.filePath(u"Moved.lumivarka"_s);
    // Only the window is told of the new path. No package is moved or written there.
    window->setFilePath(moved);
    EXPECT_EQ(window->windowTitle(), u"Moved[*]"_s) << "the title follows the package";
}

TEST_F(DocumentWindowLifecycleTest, SaveStartsInTheDocumentsFolderOrHomeAndSaysWhyItFailed)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ScopedHome scoped(home.path());
    startController();
    DocumentWindow* window = controller->newDocument();
    type(window, u"Words."_s);

    // A fresh account has no documents folder: the question starts at home,
    // and saving where the folder is missing says so and names the place.
    const QString missing = home.filePath(u"Documents/Lost.lumivarka"_s);
    // The answer the scripted save dialog will give. Its parent folder does not exist, so the save
    // has to fail.
    prompts->saveLocations.push_back(missing);
    std::optional<bool> saved;
    controller->saveAs(window, [&](bool result) { saved = result; });
    ASSERT_TRUE(spinUntil([&] { return saved.has_value(); }));
    EXPECT_FALSE(*saved);
    ASSERT_EQ(prompts->suggestedSavePaths.size(), 1);
    // absolutePath() drops the file name, so this compares only the folder in which the dialog
    // would start.
    EXPECT_EQ(QFileInfo(prompts->suggestedSavePaths[0]).absolutePath(), QDir::cleanPath(home.path()));
    ASSERT_EQ(prompts->errors.size(), 1);
    const QString details = prompts->errors[0].details;
    // The details have to carry three things: the system's reason, the full path that was tried,
    // and the folder that is missing.
    EXPECT_TRUE(details.contains(u"No such file or directory"_s)) << details.toStdString();
    EXPECT_TRUE(details.contains(missing)) << details.toStdString();
    EXPECT_TRUE(details.contains(u"The folder “%1” doesn’t exist."_s.arg(home.filePath(u"Documents"_s))))
        << details.toStdString();

    // Inside a paper is no place for another one: its saves would replace it.
    const QString host = home.filePath(u"Host.lumivarka"_s);
    apptest::writePaper(host, u"Host."_s);
    // A snapshot of the package's files, compared after the refused save to show that nothing was
    // added or changed inside the host.
    const QMap<QString, QByteArray> hostBefore = apptest::packageFiles(host);
    prompts->saveLocations.push_back(host + u"/Guest"_s);
    // Without this the next wait would end at once on the answer of the first save.
    saved.reset();
    controller->saveAs(window, [&](bool result) { saved = result; });
    ASSERT_TRUE(spinUntil([&] { return saved.has_value(); }));
    EXPECT_FALSE(*saved);
    ASSERT_EQ(prompts->errors.size(), 2);
    EXPECT_TRUE(prompts->errors[1].details.contains(u"inside the paper “Host”"_s))
        << prompts->errors[1].details.toStdString();
    EXPECT_EQ(apptest::packageFiles(host), hostBefore);

    ASSERT_TRUE(QDir(home.path()).mkdir(u"Documents"_s));
    // No location stands for a cancelled dialog; only the suggested path matters here. It is
    // checked right after the call, so the question has to be asked before saveAs() returns.
    prompts->saveLocations.push_back(std::nullopt);
    controller->saveAs(window);
    // One suggestion for each saveAs() above: the missing folder, the place inside the host, and
    // this one.
    ASSERT_EQ(prompts->suggestedSavePaths.size(), 3);
    EXPECT_EQ(prompts->suggestedSavePaths[2], home.filePath(u"Documents/Untitled.lumivarka"_s));
}

TEST_F(DocumentWindowLifecycleTest, OpenStartsInTheLastFolderAndSaysOnTheWindowWhyAFolderIsNoPaper)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const ScopedHome scoped(home.path());
    const QString papers = dir.filePath(u"papers"_s);
    const QString paper = papers + u"/Paper.lumivarka"_s;
    ASSERT_TRUE(QDir().mkpath(papers));
    apptest::writePaper(paper, u"Text."_s);
    const QString plain = dir.filePath(u"plain"_s);
    ASSERT_TRUE(QDir().mkpath(plain));
    startController();
    DocumentWindow* window = controller->newDocument();

    // The dialog's papers are read off the main thread.
    prompts->openAnswers.push_back({plain});
    // An ordinary folder is chosen as if it were a paper, which has to end in an error and not in
    // a new window.
    controller->openWithDialog(window);
    ASSERT_TRUE(apptest::spinUntil([&] { return !prompts->errors.isEmpty(); }));
    ASSERT_EQ(prompts->errors.size(), 1);
    EXPECT_EQ(prompts->errors[0].message, u"The paper “plain” couldn’t be opened."_s);
    EXPECT_FALSE(prompts->errors[0].details.isEmpty());
    EXPECT_EQ(prompts->errors[0].window.data(), static_cast<QWidget*>(window)) << "told on the window that asked";

    prompts->openAnswers.push_back({paper});
    controller->openWithDialog(window);
    ASSERT_TRUE(apptest::spinUntil([&] { return controller->windowFor(paper) != nullptr; }));
    // An empty list is a cancelled dialog. The call still records the folder in which the dialog
    // started.
    prompts->openAnswers.push_back({});
    controller->openWithDialog(window);
    // The first dialog starts at home, which has no Documents folder. Choosing "plain" moves the
    // start to the folder around it, even though opening failed, and choosing
    // "papers/Paper.lumivarka" moves it to "papers".
    EXPECT_EQ(prompts->openFolders,
        (QStringList{QDir::cleanPath(home.path()), QDir::cleanPath(dir.path()), QDir::cleanPath(papers)}));
}

// A user's double-click: the first click presses the item, the second
// arrives as the double-click.
void doubleClick(QAbstractItemView* view, const QModelIndex& index)
{
    // visualRect() is in viewport coordinates, which is why the clicks go to the viewport and not
    // to the view. The caller scrolls to the item first, as one out of sight has no point to
    // click.
    const QPoint at = view->visualRect(index).center();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// The real dialog: a package is a document that a double-click or Open
// opens, where an ordinary folder is entered.
TEST_F(DocumentWindowLifecycleTest, TheOpenDialogOpensPackagesInsteadOfEnteringThem)
{
    const QString paper = dir.filePath(u"Paper.lumivarka"_s);
    apptest::writePaper(paper, u"Text."_s);
    // Creates "plain" as well as the folder within it, so there is an ordinary folder beside the
    // package to compare with.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"plain/inner"_s)));
    QWidget parent;
    parent.show();

    enum class Gesture { doubleClick, openButton };
    // Each gesture gets a dialog of its own, because a successful choice closes it.
    for (const Gesture gesture : {Gesture::doubleClick, Gesture::openButton}) {
        std::optional<QStringList> answer;
        DialogPrompts dialogs;
        // Returns while the dialog is still open; the answer comes later through the callback.
        // That is what lets the test work the dialog from here.
        dialogs.chooseOpenLocations(&parent, dir.path(), [&](const QStringList& paths) { answer = paths; });
        auto* dialog = parent.findChild<PackageOpenDialog*>();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(QDir::cleanPath(dialog->directory().absolutePath()), QDir::cleanPath(dir.path()));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        // Whichever view the dialog shows: the list or the detail view.
        QAbstractItemView* list = dialog->findChild<QAbstractItemView*>(u"listView"_s);
        // "listView", "treeView" and "buttonBox" are the object names inside Qt's own file dialog,
        // so this lookup needs that dialog and not the platform's native one.
        if (list == nullptr || !list->isVisible())
            list = dialog->findChild<QAbstractItemView*>(u"treeView"_s);
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->isVisible());
        // Looks under the view's current root each time, so it also works after the dialog has
        // changed folder. It gives an invalid index when no row has the name, which lets it serve
        // as a wait condition.
        const auto rowNamed = [&](const QString& name) {
            const QAbstractItemModel* model = list->model();
            for (int row = 0; row < model->rowCount(list->rootIndex()); ++row) {
                const QModelIndex index = model->index(row, 0, list->rootIndex());
                if (index.data().toString() == name)
                    return index;
            }
            return QModelIndex();
        };
        // The file system model reads a folder in the background, so the rows appear some time
        // after the dialog does.
        ASSERT_TRUE(spinUntil([&] { return rowNamed(u"Paper.lumivarka"_s).isValid(); }));

        // An ordinary folder is entered, as before.
        const QModelIndex folder = rowNamed(u"plain"_s);
        ASSERT_TRUE(folder.isValid());
        list->scrollTo(folder);
        doubleClick(list, folder);
        ASSERT_TRUE(spinUntil([&] { return dialog->directory().dirName() == u"plain"_s; }));
        // Entering a folder must not count as choosing it.
        EXPECT_FALSE(answer.has_value());
        // Back to the first folder for the package itself. The rows have to be waited for again,
        // and the index is looked up afresh because one from before the change may no longer be
        // valid.
        dialog->setDirectory(dir.path());
        ASSERT_TRUE(spinUntil([&] { return rowNamed(u"Paper.lumivarka"_s).isValid(); }));

        const QModelIndex package = rowNamed(u"Paper.lumivarka"_s);
        list->scrollTo(package);
        if (gesture == Gesture::doubleClick) {
            doubleClick(list, package);
        } else {
            // A single click only selects the package, and the selection is what should enable
            // Open.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(package).center());
            auto* buttons = dialog->findChild<QDialogButtonBox*>(u"buttonBox"_s);
            ASSERT_NE(buttons, nullptr);
            QPushButton* open = buttons->button(QDialogButtonBox::Open);
            ASSERT_NE(open, nullptr);
            // click() does nothing on a disabled button, so without this check the failure would
            // show only as a timeout further down.
            ASSERT_TRUE(open->isEnabled());
            open->click();
        }
        ASSERT_TRUE(spinUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(*answer, QStringList{QDir::cleanPath(paper)});
        // The dialog has to be deleted and not just hidden; otherwise findChild() in the next
        // round could return this old one.
        EXPECT_TRUE(spinUntil([&] { return parent.findChild<PackageOpenDialog*>() == nullptr; }));
    }
}

TEST_F(DocumentWindowLifecycleTest, TheMessageBarSaysEachNoticeOnceUntilDismissed)
{
    const QString damaged = dir.filePath(u"Damaged.lumivarka"_s);
    apptest::writePaper(damaged, u"Text."_s);
    {
        // The inner block closes the file, so the broken text is on disk before the package is
        // opened.
        QFile settings(damaged + u"/settings.json"_s);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        settings.write("{\"typeface\": [broken");
    }
    // A quote inside a quote has no form in the editor and is flattened.
    const QString nested = dir.filePath(u"Nested.lumivarka"_s);
    apptest::writePaper(nested, u"> outer\n>\n> > inner\n"_s);
    const QString plain = dir.filePath(u"Plain.lumivarka"_s);
    // The control case: a paper with nothing wrong must show no bar.
    apptest::writePaper(plain, u"Nothing to say."_s);
    startController();
    const QList<DocumentWindow*> windows = controller->open({damaged, nested, plain});
    ASSERT_EQ(windows.size(), 3);

    MessageBar* bar = windows[0]->messageBar();
    ASSERT_EQ(bar->notices().size(), 1) << bar->notices().join(u" | "_s).toStdString();
    EXPECT_TRUE(bar->notices()[0].contains(u"“settings.damaged.json”"_s)) << "names where the bytes are kept";
    // isVisibleTo() tells whether the bar would show if its window did, so the check does not
    // depend on the window being on screen yet.
    EXPECT_TRUE(bar->isVisibleTo(windows[0]));
    const QList<QLabel*> labels = bar->findChildren<QLabel*>();
    EXPECT_TRUE(std::ranges::any_of(labels, [&](QLabel* label) { return label->text() == bar->notices()[0]; }));

    windows[0]->document()->addNotice(bar->notices()[0]);
    EXPECT_EQ(bar->notices().size(), 1) << "said once";
    // Copied now, because the list is empty once the notice is dismissed.
    const QString first = bar->notices()[0];
    auto* dismiss = bar->findChild<QToolButton*>();
    ASSERT_NE(dismiss, nullptr);
    dismiss->click();
    EXPECT_TRUE(bar->notices().isEmpty());
    EXPECT_FALSE(bar->isVisibleTo(windows[0]));
    windows[0]->document()->addNotice(first);
    EXPECT_TRUE(bar->notices().isEmpty()) << "a dismissed notice does not come back";
    // Dismissing silences that one text and not the bar: a different notice still appears, and
    // alone.
    windows[0]->document()->addNotice(u"Something new."_s);
    EXPECT_EQ(bar->notices(), QStringList{u"Something new."_s});

    ASSERT_EQ(windows[1]->messageBar()->notices().size(), 1);
    EXPECT_TRUE(windows[1]->messageBar()->notices()[0].contains(u"simplified"_s));
    EXPECT_TRUE(windows[2]->messageBar()->notices().isEmpty());
    EXPECT_FALSE(windows[2]->messageBar()->isVisibleTo(windows[2]));
}

TEST_F(DocumentWindowLifecycleTest, NeverSavedPapersAreKeptAtTheEndAndOfferedAgainUntilSavedOrDiscarded)
{
    startController();
    DocumentWindow* typed = controller->newDocument();
    type(typed, u"Never saved."_s);
    // Left untouched, to show that an empty new paper is not worth keeping.
    DocumentWindow* empty = controller->newDocument();
    const QString saved = dir.filePath(u"Saved.lumivarka"_s);
    apptest::writePaper(saved, u"On disk."_s);
    DocumentWindow* onDisk = controller->open({saved}).value(0);
    ASSERT_NE(onDisk, nullptr);
    onDisk->document()->setManuscript(u"On disk, changed."_s);
    ASSERT_NE(empty, nullptr);

    // Everything below is checked without running the event loop, so the papers have to be on disk
    // when this returns, and no question may be asked on the way.
    controller->preserveAllNow();
    EXPECT_EQ(prompts->unsavedQuestions, 0);
    const QStringList kept = controller->recovery().keptPapers();
    // Of the three papers, the typed one is kept, the empty one leaves nothing, and the one with a
    // file is written to that file instead of the recovery folder.
    ASSERT_EQ(kept.size(), 1) << "only the paper with changes and no file";
    EXPECT_EQ(apptest::manuscriptOnDisk(kept[0]), u"Never saved."_s);
    EXPECT_EQ(apptest::manuscriptOnDisk(saved), u"On disk, changed."_s);
    EXPECT_TRUE(typed->document()->hasUnsavedChanges()) << "keeping is not saving";
    // Masks out all but the read bits of group and others; the result must be zero, as kept papers
    // are private to the account.
    EXPECT_EQ(QFile::permissions(controller->recovery().folder()) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
        QFileDevice::Permissions{});

    // The program ends as it does after a termination signal: the windows go
    // without closing. Then the next start.
    for (DocumentWindow* window : controller->windows())
        delete window;
    // The same recovery folder under a new controller, which can know of the kept paper only from
    // the disk.
    startController();
    QList<DocumentWindow*> offered = controller->reopenRecovered();
    ASSERT_EQ(offered.size(), 1);
    EXPECT_EQ(offered[0]->document()->manuscript(), u"Never saved."_s);
    // The recovered paper must not take the kept copy for its file. It comes back as never saved
    // and modified, so the user is still asked where it belongs.
    EXPECT_FALSE(offered[0]->filePath().has_value());
    EXPECT_TRUE(offered[0]->isWindowModified());
    EXPECT_EQ(offered[0]->messageBar()->notices().size(), 1);

    // Saved somewhere: the kept copy goes.
    ASSERT_TRUE(saveTo(offered[0], dir.filePath(u"Rescued.lumivarka"_s)));
    EXPECT_TRUE(controller->recovery().keptPapers().isEmpty());
    EXPECT_TRUE(offered[0]->messageBar()->notices().isEmpty()) << "the notice of the kept copy goes with it";
    EXPECT_EQ(apptest::manuscriptOnDisk(dir.filePath(u"Rescued.lumivarka"_s)), u"Never saved."_s);

    // Kept again, then closed without saving: it goes too.
    DocumentWindow* again = controller->newDocument();
    type(again, u"Second try."_s);
    controller->preserveAllNow();
    ASSERT_EQ(controller->recovery().keptPapers().size(), 1);
    prompts->unsavedChoices.push_back(DocumentPrompts::UnsavedChoice::dontSave);
    controller->close(again);
    // Closing asks its question and may finish later, so the kept copy is checked only after the
    // window has left the list.
    ASSERT_TRUE(spinUntil([&] { return !controller->windows().contains(again); }));
    EXPECT_TRUE(controller->recovery().keptPapers().isEmpty());
}

// The end comes while a save is being written: keeping the papers waits for
// it and learns what it wrote before deciding what is left to save, so the
// blob that save wrote is not taken for another copy's.
TEST_F(DocumentWindowLifecycleTest, KeepingThePapersRightAfterASaveKnowsWhatThatSaveWrote)
{
    startController();
    const QString path = dir.filePath(u"Saved.lumivarka"_s);
    apptest::writePaper(path, u"On disk."_s);
    DocumentWindow* window = controller->open({path}).value(0);
    ASSERT_NE(window, nullptr);
    window->document()->setManuscript(u"On disk, changed."_s);
    // Started without a callback and without running the event loop afterwards, so the document
    // has not yet heard of the result when the papers are kept.
    controller->save(window);
    // Written, but its outcome not yet back on the main thread.
    QThreadPool::globalInstance()->waitForDone();
    // Taken once the writing thread is done. Any second write by preserveAllNow() that changes a
    // file would show as a difference from this.
    const QMap<QString, QByteArray> written = apptest::packageFiles(path);

    controller->preserveAllNow();
    // False only if the outcome of the finished save was taken in during the call, since no event
    // loop runs in between.
    EXPECT_FALSE(window->document()->hasUnsavedChanges());
    EXPECT_EQ(apptest::packageFiles(path), written) << "nothing was left to write";
    EXPECT_FALSE(QFile::exists(path + u"/manuscript.recovered-remote.crdt"_s));
    EXPECT_EQ(apptest::manuscriptOnDisk(path), u"On disk, changed."_s);
}

// A preview still being drawn when the program has to end holds nothing to
// keep: keeping the papers does not wait for it, and the end may go without
// it. The preview here is held until released (by a watchdog after a long
// while, so that a wait fails the test rather than hanging it).
TEST_F(DocumentWindowLifecycleTest, KeepingThePapersAtTheEndDoesNotWaitForAPreviewBeingDrawn)
{
    // The mutex guards the three flags below, which the drawing thread, the watchdog and the test
    // share by reference. They are declared before the cleanup guard so that they outlive it.
    std::mutex mutex;
    std::condition_variable changed;
    bool drawing = false;
    bool released = false;
    bool releasedByWatchdog = false;
    // Stands in for the real renderer for the whole process. It reports that drawing has begun and
    // then blocks; wait() gives up the lock meanwhile, so the test and the watchdog can take it.
    setQuickLookPreviewRenderer([&](const QString&, const FileMap&, const PaperSettings&, const FileMap&) {
        std::unique_lock lock(mutex);
        drawing = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        return QByteArray("%PDF-1.4 held");
    });
    const auto release = [&] {
        const std::scoped_lock lock(mutex);
        released = true;
        changed.notify_all();
    };
    // Runs on an early ASSERT exit too, and its order matters: waiting for the pool before the
    // release would never end, and leaving without waiting would let the renderer use locals that
    // are gone.
    const auto cleanup = qScopeGuard([&] {
        release();
        disposableWork::pool()->waitForDone();
        setQuickLookPreviewRenderer({});
    });

    startController();
    DocumentWindow* window = controller->newDocument();
    ASSERT_NE(window, nullptr);
    // A preview delay of 10ms makes drawing begin soon after the typing.
    window->document()->setSaveDelays({.snapshotMirror = 250ms, .quickLookPreview = 10ms});
    type(window, u"Drawn slowly."_s);
    // Goes on only when the renderer is really inside its wait; otherwise the test could pass with
    // no preview under way.
    ASSERT_TRUE(spinUntil([&] {
        const std::scoped_lock lock(mutex);
        return drawing;
    }));

    // Wakes early when the test releases the preview. Only after 60s without that does it release
    // the preview itself and note that it had to.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!changed.wait_for(lock, 60s, [&] { return released; })) {
            releasedByWatchdog = true;
            released = true;
            changed.notify_all();
        }
    });
    controller->preserveAllNow();
    // Read before the release, while the preview can still be caught in the act. Afterwards it may
    // finish at any moment.
    const bool stillDrawing = disposableWork::isBusy();
    // Has to come before the join, or the watchdog would sleep out its 60s and report a wait that
    // never happened.
    release();
    watchdog.join();
    // Read without the lock, as the join has already ended the one thread that writes it.
    EXPECT_FALSE(releasedByWatchdog) << "keeping the papers waited for the preview";
    EXPECT_TRUE(stillDrawing);
    ASSERT_EQ(controller->recovery().keptPapers().size(), 1);
    EXPECT_EQ(apptest::manuscriptOnDisk(controller->recovery().keptPapers()[0]), u"Drawn slowly."_s);
}

// Two copies of one package (same document id) whose folders went away while
// they were open: at the end neither save can be written, and both texts are
// kept rather than lost or one written over the other.
TEST_F(DocumentWindowLifecycleTest, PapersWhoseFilesCannotBeWrittenAtTheEndAreKeptToo)
{
    QStringList folders{dir.filePath(u"one"_s), dir.filePath(u"two"_s)};
    ASSERT_TRUE(QDir().mkpath(folders[0]));
    apptest::writePaper(folders[0] + u"/A.lumivarka"_s, u"A."_s);
    QProcess copy;
    // "two" does not exist yet, so cp makes it a copy of "one"; were it there, the copy would land
    // in "two/one". Copying the files as they are also keeps the document id.
    copy.start(u"cp"_s, {u"-a"_s, folders[0], folders[1]});
    ASSERT_TRUE(copy.waitForFinished());
    startController();
    const QList<DocumentWindow*> windows
        = controller->open({folders[0] + u"/A.lumivarka"_s, folders[1] + u"/A.lumivarka"_s});
    ASSERT_EQ(windows.size(), 2);
    // The case rests on this: with different ids, the two kept papers could not get in each
    // other's way.
    ASSERT_EQ(windows[0]->document()->documentID(), windows[1]->document()->documentID());
    windows[0]->document()->setManuscript(u"A, first copy."_s);
    windows[1]->document()->setManuscript(u"A, second copy."_s);
    for (const QString& folder : folders) {
        ASSERT_TRUE(QDir().rename(folder, folder + u"-away"_s));
        // An ordinary file now sits where the folder was, so a save cannot simply create the
        // folder again and succeed.
        QFile blocker(folder);
        ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    }

    controller->preserveAllNow();
    QStringList texts;
    for (const QString& kept : controller->recovery().keptPapers())
        texts.append(apptest::manuscriptOnDisk(kept));
    // Sorted because the order in which kept papers are listed does not matter here; only that
    // both texts are there, each once.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{u"A, first copy."_s, u"A, second copy."_s}));
    for (DocumentWindow* window : controller->windows())
        delete window;
}

} // namespace
} // namespace lumivarka

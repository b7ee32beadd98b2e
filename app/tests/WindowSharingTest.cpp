// The Share button of a real window: help texts, the menu after the save,
// moving the paper into a synced folder and sending a copy, and the notice
// when sharing cannot start.

#include "app/window/WindowSharing.h"
#include "AppTesting.h"
#include "ControllerTest.h"
#include "app/DocumentController.h"
#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "app/window/WindowToolbar.h"
#include "document/CollaborationSession.h"
#include "document/PaperDocument.h"
#include "testing/MenuTesting.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace lumivarka {
namespace {

// The help text depends on two flags, but the edit right counts only once the paper is shared:
// both unshared rows expect the same "Send a copy" text, while the shared rows split into managing
// people and view only.
TEST(WindowSharingTest, HelpTextsFollowTheSharingState)
{
    const struct {
        bool shared;
        bool canEdit;
        QString text;
    } cases[] = {
        {false, true, u"Send a copy — to edit together live, move the document into a synced folder"_s},
        {false, false, u"Send a copy — to edit together live, move the document into a synced folder"_s},
        {true, true, u"Shared — manage people"_s},
        {true, false, u"Shared with you (view only)"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(WindowSharing::helpText(c.shared, c.canEdit), c.text) << c.shared << c.canEdit;
    // The argument says whether the folder moved to is a synced one. A move that did lead to
    // sharing has nothing to explain, so it gives no notice at all rather than an empty text.
    EXPECT_EQ(WindowSharing::noticeAfterMove(true), std::nullopt);
    ASSERT_TRUE(WindowSharing::noticeAfterMove(false).has_value());
    EXPECT_TRUE(WindowSharing::noticeAfterMove(false)->contains(u"synced folder"_s));
}

// Runs copyPackage three times: onto a free path, onto the path just filled, and from a package
// that does not exist. Failures come back as an error text in the result, so each refusal is
// checked by its words and by what is left on disk.
TEST(WindowSharingTest, APackageCopyIsWholeAndNeverReplacesAnything)
{
    QTemporaryDir dir;
    const QString from = dir.filePath(u"A.lumivarka"_s);
    apptest::writePaper(from, u"Words."_s);
    // The picture lies in a subfolder, so the source package is more than the paper that
    // writePaper made.
    ASSERT_TRUE(QDir().mkpath(from + u"/media"_s));
    QFile picture(from + u"/media/p.png"_s);
    ASSERT_TRUE(picture.open(QIODevice::WriteOnly));
    picture.write("png bytes");
    // Closing flushes the buffered bytes to disk. Without it the copy could be taken from a
    // picture file that is still empty.
    picture.close();

    const QString to = dir.filePath(u"B.lumivarka"_s);
    ASSERT_TRUE(WindowSharing::copyPackage(from, to).has_value());
    EXPECT_EQ(apptest::packageFiles(to), apptest::packageFiles(from));

    // The same call as before, but now the destination exists. It has to fail, and the comparison
    // below shows that the refusal came without touching the files there.
    const auto again = WindowSharing::copyPackage(from, to);
    ASSERT_FALSE(again.has_value());
    EXPECT_TRUE(again.error().contains(u"already exists"_s)) << again.error().toStdString();
    EXPECT_EQ(apptest::packageFiles(to), apptest::packageFiles(from)) << "the earlier copy is left as it was";

    const auto missing = WindowSharing::copyPackage(dir.filePath(u"None.lumivarka"_s), dir.filePath(u"C.lumivarka"_s));
    ASSERT_FALSE(missing.has_value());
    EXPECT_TRUE(missing.error().contains(u"no longer at"_s)) << missing.error().toStdString();
    // A copy that fails for want of a source must not leave an empty package behind at the
    // destination.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"C.lumivarka"_s)));
}

// Adds to the controller fixture the two steps both window tests begin with: writing a paper and
// opening it in a window, then pressing Share until its menu is up.
class WindowSharingWindowTest : public apptest::ControllerTest {
protected:
    // Gives null when the controller opened no window for the path, so callers assert the result
    // before using it.
    DocumentWindow* openPaper(const QString& path)
    {
        apptest::writePaper(path, u"Shared words."_s);
        const QList<DocumentWindow*> windows = controller->open({path});
        return windows.isEmpty() ? nullptr : windows.first();
    }

    // Presses Share and waits for the menu the save brings.
    static QMenu* pressShare(DocumentWindow* window)
    {
        // The menu does not exist as soon as the action is triggered, so it is polled for.
        // Visibility is part of the condition because a menu object may be there before it is
        // shown.
        window->toolbar()->shareAction()->trigger();
        apptest::spinUntil(
            [&] { return window->sharing()->menu() != nullptr && window->sharing()->menu()->isVisible(); });
        return window->sharing()->menu();
    }
};

TEST_F(WindowSharingWindowTest, MovingThePaperIntoASyncedFolderSharesItAndTrashesTheOldCopy)
{
    const QString path = dir.filePath(u"Local/Notes.lumivarka"_s);
    // The folder has to exist before openPaper writes the package into it. Keeping the paper in a
    // folder of its own also sets the old place apart from the synced one.
    ASSERT_TRUE(QDir().mkpath(dir.filePath(u"Local"_s)));
    DocumentWindow* window = openPaper(path);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->toolbar()->shareAction()->isEnabled());
    // Before the move the paper is unshared and editable, which is the (false, true) row of the
    // help text table. After the move the same tooltip has to turn into the (true, true) row.
    EXPECT_EQ(window->toolbar()->shareAction()->toolTip(), WindowSharing::helpText(false, true));

    QMenu* menu = pressShare(window);
    ASSERT_NE(menu, nullptr);
    for (const QString& text : {u"Move to a Synced Folder…"_s, u"Send a Copy…"_s, u"Show in File Manager"_s})
        EXPECT_NE(lumivarka::testing::menuItem(*menu, text), nullptr) << text.toStdString();

    // A folder a sync client keeps: its mark is above the package.
    const QString synced = dir.filePath(u"Synced"_s);
    // The marker folder is what makes this destination count as synced. The next test moves to a
    // folder without one and gets the notice instead.
    ASSERT_TRUE(QDir().mkpath(synced + u"/.stfolder"_s));
    // The answer to the save question is queued before the menu item is triggered, so that it is
    // ready when the move asks where to go.
    prompts->saveLocations.push_back(synced + u"/Notes.lumivarka"_s);
    lumivarka::testing::menuItem(*menu, u"Move to a Synced Folder…"_s)->trigger();
    // The window taking on the new path is the sign that the move went through, so the manuscript
    // is read from the new place only after this wait.
    ASSERT_TRUE(apptest::spinUntil([&] { return window->filePath() == synced + u"/Notes.lumivarka"_s; }));
    EXPECT_EQ(apptest::manuscriptOnDisk(synced + u"/Notes.lumivarka"_s), u"Shared words."_s);
    // Removing the old package and marking the toolbar as shared need not be done by the time the
    // path changes, so each gets a wait of its own.
    EXPECT_TRUE(apptest::spinUntil([&] { return !QFileInfo::exists(path); })) << "the old copy went to the trash";
    EXPECT_TRUE(apptest::spinUntil([&] { return window->toolbar()->isShared(); }));
    EXPECT_EQ(window->toolbar()->shareAction()->toolTip(), WindowSharing::helpText(true, true));
    EXPECT_FALSE(window->sharing()->notice().has_value());
}

// Goes through three outcomes in one window: a move that succeeds without sharing, a copy to a
// free path, and a copy refused because its path is taken. The steps build on each other, since
// the last one needs the copy made before it.
TEST_F(WindowSharingWindowTest, AMoveToAnUnsyncedFolderExplainsAndACopyNeverReplaces)
{
    const QString path = dir.filePath(u"Notes.lumivarka"_s);
    DocumentWindow* window = openPaper(path);
    ASSERT_NE(window, nullptr);

    // A plain folder: the paper moves, and the notice says why it is still not shared.
    const QString plain = dir.filePath(u"Plain"_s);
    ASSERT_TRUE(QDir().mkpath(plain));
    prompts->saveLocations.push_back(plain + u"/Notes.lumivarka"_s);
    lumivarka::testing::menuItem(*pressShare(window), u"Move to a Synced Folder…"_s)->trigger();
    // Here the notice is waited for instead of the path. Missing sharing is no failure of the
    // move, so the window must still have followed the paper to the plain folder.
    ASSERT_TRUE(apptest::spinUntil([&] { return window->sharing()->notice().has_value(); }));
    EXPECT_EQ(window->sharing()->notice(), WindowSharing::noticeAfterMove(false));
    EXPECT_EQ(window->filePath(), plain + u"/Notes.lumivarka"_s);
    // The notice has to be gone before the copies start. The last step waits for a notice to
    // appear, and one left over from the move would end that wait at once.
    window->sharing()->dismissNotice();
    EXPECT_TRUE(apptest::spinUntil([&] { return !window->sharing()->notice().has_value(); }));

    // A copy goes beside, and never over, what is there.
    const QString copy = dir.filePath(u"Copy.lumivarka"_s);
    prompts->saveLocations.push_back(copy);
    lumivarka::testing::menuItem(*pressShare(window), u"Send a Copy…"_s)->trigger();
    // Waits for the manuscript inside the copy and not just for its folder, which could exist
    // before its contents do.
    ASSERT_TRUE(apptest::spinUntil([&] { return QFileInfo::exists(copy + u"/manuscript.md"_s); }));
    EXPECT_EQ(apptest::manuscriptOnDisk(copy), u"Shared words."_s);
    EXPECT_EQ(window->filePath(), plain + u"/Notes.lumivarka"_s) << "the window stays with its paper";

    // Queues the destination that the first copy has already filled. The refusal reaches the user
    // as a notice that names the item in the way.
    prompts->saveLocations.push_back(copy);
    lumivarka::testing::menuItem(*pressShare(window), u"Send a Copy…"_s)->trigger();
    ASSERT_TRUE(apptest::spinUntil([&] { return window->sharing()->notice().has_value(); }));
    EXPECT_TRUE(window->sharing()->notice()->contains(u"already an item named “Copy.lumivarka”"_s))
        << window->sharing()->notice()->toStdString();
}

} // namespace
} // namespace lumivarka

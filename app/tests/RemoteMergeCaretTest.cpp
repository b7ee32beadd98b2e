// Another copy's words arrive through the synced folder while the writer
// types: the caret and the selection stay on the writer's own text, so the
// next keys land where they were headed, not inside the words that came.

#include "WritingWindow.h"

#include "document/DocumentSyncCoordinator.h"
#include "document/PaperDocument.h"

#include <QDirIterator>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using RemoteMergeCaretTest = apptest::WritingWindowTest;

// The paper's CRDT as another machine holds it: the same history.
PaperCRDTStore otherCopy(PaperDocument& paper)
{
    auto store = PaperCRDTStore::fromBlob(paper.crdtStore().saveFull());
    EXPECT_TRUE(store.has_value());
    return store ? std::move(*store) : PaperCRDTStore();
}

TEST_F(RemoteMergeCaretTest, TypingAfterAMergeGoesOnWhereTheCaretWas)
{
    ASSERT_NE(openPaper(u"Intro.\n\nThe copy."_s), nullptr);
    PaperDocument& paper = *window->document();
    PaperCRDTStore other = otherCopy(paper);

    textView()->setSelection({int(shownText().indexOf(u"copy"_s)), 0});
    type(u"TYPED "_s);
    // The other copy writes before the caret, in the same paragraph.
    other.updateText(u"Intro.\n\nRemote words inserted by the other. The copy."_s);
    paper.mergeRemote(RemotePackageState{.crdtBlob = other.saveIncremental()});
    ASSERT_TRUE(apptest::spinUntil([&] { return shownText().contains(u"Remote words"_s); }));

    type(u"more "_s);
    EXPECT_EQ(shownText(), u"Intro.\nRemote words inserted by the other. The TYPED more copy."_s);

    // A selection after the arriving words still holds what it held.
    const int word = int(shownText().indexOf(u"copy"_s));
    textView()->setSelection({word, 4});
    other.updateText(u"Intro. Also remote.\n\nRemote words inserted by the other. The copy."_s);
    paper.mergeRemote(RemotePackageState{.crdtBlob = other.saveIncremental()});
    ASSERT_TRUE(apptest::spinUntil([&] { return shownText().contains(u"Also remote"_s); }));
    type(u"text"_s);
    EXPECT_EQ(shownText(), u"Intro. Also remote.\nRemote words inserted by the other. The TYPED more text."_s);
    expectScreenMatchesFile();
}

void copyPackageFolder(const QString& from, const QString& to)
{
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString target = to + path.mid(from.size());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        ASSERT_TRUE(QFile::copy(path, target)) << qPrintable(target);
    }
}

// What a sync client does with the other machine's package: a copy beside
// this one, swapped in at once.
void syncClientSwapsIn(const QString& from, const QString& to)
{
    const QString incoming = QFileInfo(to).path() + u"/.syncthing."_s + QFileInfo(to).fileName() + u".tmp"_s;
    ASSERT_NO_FATAL_FAILURE(copyPackageFolder(from, incoming));
    ASSERT_EQ(::syscall(SYS_renameat2, AT_FDCWD, QFile::encodeName(incoming).constData(), AT_FDCWD,
                  QFile::encodeName(to).constData(), RENAME_EXCHANGE),
        0);
    ASSERT_TRUE(QDir(incoming).removeRecursively());
}

// Two machines keep one paper in a synced folder each, open in a window each.
// Both writers type a word at the end of the same paragraph, each beginning
// with a blank, and their saves cross in between: every word keeps its blank
// and its letters together, and after each merge the caret is where its
// writer left it, after the writer's own letters.
TEST_F(RemoteMergeCaretTest, WordsBothCopiesTypeAtAParagraphsEndStayWhole)
{
    const QString pathA = dir.filePath(u"Machine A/Notes.lumivarka"_s);
    const QString pathB = dir.filePath(u"Machine B/Notes.lumivarka"_s);
    for (const QString& machine : {u"Machine A"_s, u"Machine B"_s})
        ASSERT_TRUE(QDir().mkpath(dir.filePath(machine + u"/.stfolder"_s)));
    apptest::writePaper(pathA, u"Intro.\n\nThe copy"_s);
    const QList<DocumentWindow*> openedA = controller->open({pathA});
    ASSERT_EQ(openedA.size(), 1);
    QPointer<DocumentWindow> windowA = openedA.first();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windowA));
    window = windowA;
    // The first save makes the history the other machine's copy shares.
    path = pathA;
    ASSERT_NE(save(), u"<not saved>"_s);
    ASSERT_TRUE(windowA->document()->isShared());
    ASSERT_NO_FATAL_FAILURE(copyPackageFolder(pathA, pathB));
    const QList<DocumentWindow*> openedB = controller->open({pathB});
    ASSERT_EQ(openedB.size(), 1);
    QPointer<DocumentWindow> windowB = openedB.first();
    ASSERT_NE(windowB, windowA);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(windowB));

    const auto textOf = [](DocumentWindow* in) { return in->editorView()->editor()->textView(); };
    const auto shownIn = [&](DocumentWindow* in) { return textOf(in)->document()->toPlainText(); };
    // Keys typed where the caret is, in that window.
    const auto typeIn = [&](DocumentWindow* in, const QString& keys) {
        in->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(in));
        textOf(in)->setFocus();
        ASSERT_TRUE(apptest::spinUntil([&] { return QApplication::focusWidget() == textOf(in); }));
        QTest::keyClicks(textOf(in), keys);
    };
    const auto caretIn = [&](DocumentWindow* in) { return textOf(in)->textCursor().position(); };
    // Saves one machine's window and brings its package to the other, whose
    // window merges it.
    const auto sync = [&](DocumentWindow* from, const QString& fromPath, DocumentWindow* to, const QString& toPath,
                          const QString& arriving) {
        std::optional<bool> saved;
        controller->save(from, [&](bool done) { saved = done; });
        ASSERT_TRUE(apptest::spinUntil([&] { return saved.has_value(); }) && *saved);
        ASSERT_NO_FATAL_FAILURE(syncClientSwapsIn(fromPath, toPath));
        ASSERT_TRUE(apptest::spinUntil([&] { return shownIn(to).contains(arriving); }))
            << "never merged: " << shownIn(to).toStdString();
    };
    // The caret stands right after the writer's own word.
    const auto expectCaretAfter = [&](DocumentWindow* in, const QString& own) {
        const QString shown = shownIn(in);
        ASSERT_EQ(shown.count(own), 1) << shown.toStdString();
        EXPECT_EQ(caretIn(in), shown.indexOf(own) + own.size()) << shown.toStdString();
    };

    for (DocumentWindow* each : {windowA.data(), windowB.data()})
        textOf(each)->setSelection({int(shownIn(each).size()), 0});
    typeIn(windowA, u" ar4w"_s);
    typeIn(windowB, u" br4"_s);
    ASSERT_NO_FATAL_FAILURE(sync(windowA, pathA, windowB, pathB, u" ar4w"_s));
    expectCaretAfter(windowB, u" br4"_s);
    typeIn(windowB, u"q7"_s);
    ASSERT_NO_FATAL_FAILURE(sync(windowB, pathB, windowA, pathA, u" br4q7"_s));
    expectCaretAfter(windowA, u" ar4w"_s);

    typeIn(windowA, u"0014z"_s);
    typeIn(windowB, u"x"_s);
    ASSERT_NO_FATAL_FAILURE(sync(windowA, pathA, windowB, pathB, u" ar4w0014z"_s));
    expectCaretAfter(windowB, u" br4q7x"_s);
    ASSERT_NO_FATAL_FAILURE(sync(windowB, pathB, windowA, pathA, u" br4q7x"_s));
    expectCaretAfter(windowA, u" ar4w0014z"_s);

    // Both windows show the one merged text, both words whole.
    EXPECT_EQ(shownIn(windowA), shownIn(windowB));
    const QString shown = shownIn(windowA);
    EXPECT_TRUE(shown == u"Intro.\nThe copy ar4w0014z br4q7x"_s || shown == u"Intro.\nThe copy br4q7x ar4w0014z"_s)
        << shown.toStdString();
}

} // namespace
} // namespace lumivarka

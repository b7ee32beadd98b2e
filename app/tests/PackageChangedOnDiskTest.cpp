// A paper's package changed by something else than its window: a text editor
// changing manuscript.md while the paper is open or closed, and a sync client
// bringing another machine's copy. Two machines keep one paper in a Syncthing
// folder each, without its history turned on: the window edits one copy, the
// sync client test tool the other, and the sync client brings the other
// machine's package over the window's. The window shows every text merged,
// nothing is kept aside, and no save or open of this copy is ever taken for a
// foreign one.

#include "app/DocumentController.h"

#include "AppTesting.h"
#include "app/DocumentWindow.h"
#include "app/EditorView.h"
#include "document/PaperDocument.h"
#include "document/QuickLookPreviewRenderer.h"
#include "editor/MarkdownTextView.h"
#include "editor/PaperColumnTextView.h"
#include "platform/DisposableWork.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTextDocument>

#include <cstdio>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <tuple>
#include <unistd.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using apptest::spin;
using apptest::spinUntil;

// The warnings logged while one lives.
class WarningLog {
public:
    WarningLog() { s_previous = qInstallMessageHandler(&WarningLog::handle); }
    ~WarningLog() { qInstallMessageHandler(s_previous); }
    WarningLog(const WarningLog&) = delete;
    WarningLog& operator=(const WarningLog&) = delete;

    static QStringList matching(const QString& part) { return s_lines.filter(part); }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg)
            s_lines.append(message);
        if (s_previous != nullptr)
            s_previous(type, context, message);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QStringList s_lines;
};

void copyFolder(const QString& from, const QString& to)
{
    QDirIterator files(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        const QString target = to + path.mid(from.size());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(target).path()));
        ASSERT_TRUE(QFile::copy(path, target)) << qPrintable(target);
    }
}

// Whatever in or beside a package was kept aside rather than merged.
QStringList keptAside(const QString& package)
{
    QStringList found;
    for (const QString& folder : {package, QFileInfo(package).path()}) {
        QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        while (entries.hasNext()) {
            const QString name = QFileInfo(entries.next()).fileName();
            if (name.contains(u"recovered"_s) || name.contains(u"conflict"_s, Qt::CaseInsensitive))
                found.append(name);
        }
    }
    return found;
}

class PackageChangedOnDiskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const QString& machine : {u"Machine A"_s, u"Machine B"_s})
            ASSERT_TRUE(QDir().mkpath(dir.filePath(machine + u"/.stfolder"_s)));
    }

    void TearDown() override
    {
        if (controller) {
            prompts->unsavedChoices.assign(8, DocumentPrompts::UnsavedChoice::dontSave);
            controller->quit();
            spinUntil([&] { return controller->windows().isEmpty(); });
        }
    }

    DocumentController& startController()
    {
        controller.reset();
        DocumentController::Options options;
        options.prompts = prompts;
        options.autosaveDelay = 60s;
        options.autosaveCeiling = 240s;
        controller = std::make_unique<DocumentController>(options);
        return *controller;
    }

    static PaperColumnTextView* textOf(DocumentWindow* window) { return window->editorView()->editor()->textView(); }

    static void typeAtEnd(DocumentWindow* window, const QString& keys)
    {
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        textOf(window)->setFocus();
        ASSERT_TRUE(spinUntil([&] { return QApplication::focusWidget() == textOf(window); }));
        QTest::keyClick(textOf(window), Qt::Key_End, Qt::ControlModifier);
        QTest::keyClicks(textOf(window), keys);
    }

    bool save(DocumentWindow* window)
    {
        std::optional<bool> result;
        controller->save(window, [&](bool saved) { result = saved; });
        return spinUntil([&] { return result.has_value(); }) && *result;
    }

    bool saveAs(DocumentWindow* window, const QString& path)
    {
        prompts->saveLocations.push_back(path);
        std::optional<bool> result;
        controller->saveAs(window, [&](bool saved) { result = saved; });
        return spinUntil([&] { return result.has_value(); }) && *result;
    }

    bool quit()
    {
        std::optional<bool> result;
        controller->quit([&](bool closed) { result = closed; });
        return spinUntil([&] { return result.has_value(); }) && *result;
    }

    QTemporaryDir dir;
    std::shared_ptr<apptest::ScriptedPrompts> prompts = std::make_shared<apptest::ScriptedPrompts>();
    std::unique_ptr<DocumentController> controller;
};

TEST_F(PackageChangedOnDiskTest, CopiesInTwoSyncthingFoldersMergeAndNothingIsKeptAside)
{
    const WarningLog log;
    const QString pathA = dir.filePath(u"Machine A/Survey.lumivarka"_s);
    const QString pathB = dir.filePath(u"Machine B/Survey.lumivarka"_s);
    const QString local = u" Typed on machine A."_s;
    const QString remote = u"Typed on machine B."_s;

    // Machine A writes a new paper into its synced folder; the sync client
    // gives machine B a copy.
    DocumentWindow* window = startController().newDocument();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    typeAtEnd(window, u"The survey starts here."_s);
    prompts->saveLocations.push_back(pathA);
    ASSERT_TRUE(save(window));
    EXPECT_FALSE(window->document()->trackHistory());
    EXPECT_TRUE(window->document()->isShared()) << "a paper in a Syncthing folder is shared";
    copyFolder(pathA, pathB);

    // Both machines edit their copy.
    typeAtEnd(window, local);
    ASSERT_TRUE(save(window));
    QProcess syncClient;
    syncClient.start(QStringLiteral(LUMIVARKA_SYNC_CLIENT_EDIT), {pathB, u"append"_s, remote});
    ASSERT_TRUE(syncClient.waitForFinished(30000));
    ASSERT_EQ(syncClient.exitCode(), 0) << syncClient.readAllStandardError().toStdString();

    // The sync client brings machine B's package over machine A's: a copy
    // beside it, swapped in at once.
    const QString incoming = dir.filePath(u"Machine A/.syncthing.Survey.lumivarka.tmp"_s);
    copyFolder(pathB, incoming);
    ASSERT_EQ(::syscall(SYS_renameat2, AT_FDCWD, QFile::encodeName(incoming).constData(), AT_FDCWD,
                  QFile::encodeName(pathA).constData(), RENAME_EXCHANGE),
        0);
    ASSERT_TRUE(QDir(incoming).removeRecursively());

    const auto hasBoth = [&](const QString& text) { return text.contains(local.trimmed()) && text.contains(remote); };
    EXPECT_TRUE(spinUntil([&] { return hasBoth(window->document()->manuscript()); }))
        << window->document()->manuscript().toStdString();
    EXPECT_TRUE(hasBoth(textOf(window)->document()->toPlainText()))
        << textOf(window)->document()->toPlainText().toStdString();
    ASSERT_TRUE(quit());
    EXPECT_TRUE(hasBoth(apptest::manuscriptOnDisk(pathA))) << apptest::manuscriptOnDisk(pathA).toStdString();

    // Opened again and saved under another name: still this paper's own.
    const QList<DocumentWindow*> opened = startController().open({pathA});
    ASSERT_EQ(opened.size(), 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.first()));
    spin(1s);
    const QString copyPath = dir.filePath(u"Machine A/Survey Copy.lumivarka"_s);
    ASSERT_TRUE(saveAs(opened.first(), copyPath));
    spin(1s);
    ASSERT_TRUE(quit());

    EXPECT_TRUE(hasBoth(apptest::manuscriptOnDisk(copyPath)));
    EXPECT_EQ(keptAside(pathA), QStringList());
    EXPECT_EQ(keptAside(copyPath), QStringList());
    EXPECT_EQ(WarningLog::matching(u"shares no history"_s), QStringList());
    EXPECT_TRUE(prompts->errors.isEmpty()) << prompts->errors.value(0).details.toStdString();
}

} // namespace
} // namespace lumivarka

namespace lumivarka {
namespace {

TEST_F(PackageChangedOnDiskTest, SavesAndOpensOfAPaperInAPlainFolderAreNeverTakenForAnotherCopy)
{
    const WarningLog log;
    const QString path = dir.filePath(u"First.lumivarka"_s);
    const QString copyPath = dir.filePath(u"Second.lumivarka"_s);

    DocumentWindow* window = startController().newDocument();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    typeAtEnd(window, u"A first sentence."_s);
    prompts->saveLocations.push_back(path);
    ASSERT_TRUE(save(window));
    EXPECT_FALSE(window->document()->isShared());
    spin(1s);
    typeAtEnd(window, u" A second one."_s);
    ASSERT_TRUE(save(window));
    spin(1s);
    ASSERT_TRUE(quit());

    const QList<DocumentWindow*> opened = startController().open({path});
    ASSERT_EQ(opened.size(), 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.first()));
    spin(1s);
    typeAtEnd(opened.first(), u" A third."_s);
    ASSERT_TRUE(save(opened.first()));
    ASSERT_TRUE(saveAs(opened.first(), copyPath));
    spin(1s);
    typeAtEnd(opened.first(), u" A fourth."_s);
    ASSERT_TRUE(quit());

    EXPECT_TRUE(apptest::manuscriptOnDisk(copyPath).endsWith(u"A third. A fourth."_s))
        << apptest::manuscriptOnDisk(copyPath).toStdString();
    EXPECT_EQ(keptAside(path), QStringList());
    EXPECT_EQ(keptAside(copyPath), QStringList());
    EXPECT_EQ(WarningLog::matching(u"shares no history"_s), QStringList());
    EXPECT_EQ(WarningLog::matching(u"not the one this paper last read or wrote"_s), QStringList());
}

} // namespace
} // namespace lumivarka

namespace lumivarka {
namespace {

void appendOutside(const QString& package, const QString& text)
{
    const QString path = package + u"/manuscript.md"_s;
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll() + text.toUtf8();
    file.close();
    // Written beside and renamed over, as text editors save.
    QFile edited(path + u".swp"_s);
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly));
    ASSERT_EQ(edited.write(bytes), bytes.size());
    edited.close();
    ASSERT_EQ(std::rename(QFile::encodeName(edited.fileName()).constData(), QFile::encodeName(path).constData()), 0);
}

TEST_F(PackageChangedOnDiskTest, AnOutsideEditOfTheManuscriptShowsInTheWindowAndIsSaved)
{
    const QString path = dir.filePath(u"Notes.lumivarka"_s);
    DocumentWindow* window = startController().newDocument();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    typeAtEnd(window, u"Written in the window."_s);
    prompts->saveLocations.push_back(path);
    ASSERT_TRUE(save(window));

    // While the paper is open.
    appendOutside(path, u"\nAppended in another editor.\n"_s);
    EXPECT_TRUE(spinUntil([&] {
        return textOf(window)->document()->toPlainText().contains(u"Appended in another editor."_s);
    })) << textOf(window)->document()->toPlainText().toStdString();
    typeAtEnd(window, u" Typed after it."_s);
    ASSERT_TRUE(quit());
    const QString afterFirst = apptest::manuscriptOnDisk(path);
    EXPECT_TRUE(afterFirst.contains(u"Written in the window."_s)) << afterFirst.toStdString();
    EXPECT_TRUE(afterFirst.contains(u"Appended in another editor. Typed after it."_s)) << afterFirst.toStdString();

    // While the program is closed.
    appendOutside(path, u"\nAppended while closed.\n"_s);
    const QList<DocumentWindow*> opened = startController().open({path});
    ASSERT_EQ(opened.size(), 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.first()));
    EXPECT_TRUE(textOf(opened.first())->document()->toPlainText().contains(u"Appended while closed."_s));
    typeAtEnd(opened.first(), u" Then typed."_s);
    ASSERT_TRUE(quit());
    const QString afterSecond = apptest::manuscriptOnDisk(path);
    EXPECT_TRUE(afterSecond.startsWith(afterFirst)) << afterSecond.toStdString();
    EXPECT_TRUE(afterSecond.contains(u"Appended while closed. Then typed."_s)) << afterSecond.toStdString();
    EXPECT_EQ(keptAside(path), QStringList());

    // The paper opens as it was saved: the CRDT holds what manuscript.md does.
    auto reopened = PaperDocument::openPackage(path);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_EQ((*reopened)->crdtStore().text(), afterSecond);
    EXPECT_FALSE((*reopened)->hasUnsavedChanges());
}

} // namespace
} // namespace lumivarka

namespace lumivarka {
namespace {

// A one-page preview whose ink grows with the text, so each text draws
// another picture.
QByteArray previewOf(const QString& manuscript)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    {
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 200 + 40 * int(manuscript.size()), 600), Qt::black);
    }
    return bytes;
}

std::tuple<ino_t, long, long> fileStamp(const QString& path)
{
    struct stat info { };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_ino, long(info.st_mtim.tv_sec), long(info.st_mtim.tv_nsec)};
}

// The folder picture's .directory file, which the program writes into the
// package after a save, is no member of the paper: writing it is part of the
// save (no change from outside), a save that draws no new picture leaves it
// as it was, another machine's copy of it brought by the sync client is
// neither merged nor sent back, and a paper read with it has nothing to save.
TEST_F(PackageChangedOnDiskTest, TheFolderPictureEntryIsNeverAChangeToThePaper)
{
    setQuickLookPreviewRenderer([](const QString& manuscript, const FileMap&, const PaperSettings&, const FileMap&) {
        return previewOf(manuscript);
    });
    const auto cleanup = qScopeGuard([] {
        disposableWork::pool()->waitForDone();
        setQuickLookPreviewRenderer({});
    });
    const WarningLog log;
    const QString path = dir.filePath(u"Machine A/Survey.lumivarka"_s);
    const QString entry = path + u"/.directory"_s;
    const auto saveDrawn = [&](DocumentWindow* window) {
        window->document()->requestEditorFlush();
        window->document()->regenerateQuickLookPreviewIfStale();
        return save(window);
    };
    const auto settled = [&](DocumentWindow* window) {
        // Time for the change watch's wait and a read pass to run.
        spin(1500ms);
        return !window->document()->hasUnsavedChanges() && !window->isWindowModified();
    };

    DocumentWindow* window = startController().newDocument();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    typeAtEnd(window, u"The survey starts here."_s);
    prompts->saveLocations.push_back(path);
    ASSERT_TRUE(saveDrawn(window));
    ASSERT_TRUE(QFile::exists(entry));
    EXPECT_TRUE(settled(window));
    const auto written = fileStamp(entry);

    typeAtEnd(window, u" A second sentence."_s);
    ASSERT_TRUE(saveDrawn(window));
    EXPECT_EQ(fileStamp(entry), written) << "the same picture: the entry is not written again";
    EXPECT_TRUE(settled(window));

    // Machine B's entry, put in place as sync clients do.
    const QByteArray foreign = "[Desktop Entry]\nIcon=/home/ann/.local/share/Lumivarka/paper-icons/b.png\n";
    {
        QFile incoming(path + u"/.syncthing..directory.tmp"_s);
        ASSERT_TRUE(incoming.open(QIODevice::WriteOnly));
        incoming.write(foreign);
        incoming.close();
        ASSERT_EQ(
            std::rename(QFile::encodeName(incoming.fileName()).constData(), QFile::encodeName(entry).constData()), 0);
    }
    EXPECT_TRUE(settled(window)) << "another machine's entry changes nothing in the paper";
    typeAtEnd(window, u" A third."_s);
    ASSERT_TRUE(saveDrawn(window));
    QFile kept(entry);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), foreign) << "not sent back to the other machine";
    ASSERT_TRUE(quit());

    // Read again, with the entry in it: nothing to save, nothing merged.
    auto reopened = PaperDocument::openPackage(path);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_FALSE((*reopened)->hasUnsavedChanges());
    const QList<DocumentWindow*> opened = startController().open({path});
    ASSERT_EQ(opened.size(), 1);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(opened.first()));
    EXPECT_TRUE(settled(opened.first()));
    EXPECT_TRUE(
        opened.first()->document()->manuscript().endsWith(u"The survey starts here. A second sentence. A third."_s))
        << opened.first()->document()->manuscript().toStdString();
    ASSERT_TRUE(quit());

    EXPECT_EQ(keptAside(path), QStringList());
    EXPECT_EQ(WarningLog::matching(u"folder picture"_s), QStringList());
    EXPECT_TRUE(prompts->errors.isEmpty()) << prompts->errors.value(0).details.toStdString();
}

} // namespace
} // namespace lumivarka

// The built program as a user or a session starts it: its version, and a
// paper opened from the command line and ended by a termination signal.

#include "AppTesting.h"
#include "platform/PreferencesStore.h"
#include "platform/SingleInstance.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <csignal>
#include <memory>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

// Asking for the version needs no display: a terminal without one (a remote
// shell, a packaging script) gets the answer too.
TEST(AppProcessTest, PrintsItsVersionWithoutADisplay)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(u"QT_QPA_PLATFORM"_s);
    environment.remove(u"DISPLAY"_s);
    environment.remove(u"WAYLAND_DISPLAY"_s);
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(LUMIVARKA_PROGRAM), {u"--version"_s});
    ASSERT_TRUE(program.waitForFinished(int(apptest::patience.count())));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    const QString output = QString::fromUtf8(program.readAllStandardOutput());
    EXPECT_TRUE(output.startsWith(u"Lumivarka "_s)) << output.toStdString();
    EXPECT_GT(output.trimmed().size(), QStringView(u"Lumivarka ").size()) << "a version follows the name";
}

TEST(AppProcessTest, OpensAPaperAndEndsCleanlyOnTerminationWithoutTouchingIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"Untouched.lumivarka"_s);
    PaperSettings settings;
    settings.titlePage.title = u"Untouched"_s;
    apptest::writePaper(path, u"Text that nobody edits.\n\n## Methods\n\nMore."_s, settings);
    const QMap<QString, QByteArray> before = apptest::packageFiles(path);
    ASSERT_FALSE(before.isEmpty());

    QProcess program;
    program.setProcessEnvironment(apptest::offscreenEnvironment());
    program.start(QStringLiteral(LUMIVARKA_PROGRAM), {path});
    ASSERT_TRUE(program.waitForStarted());
    // The program lists the paper among the recent ones once it has opened it.
    const QString preferences = PreferencesStore::standardFilePath();
    const auto listed = [&] {
        QFile file(preferences);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("Untouched.lumivarka");
    };
    ASSERT_TRUE(apptest::spinUntil(listed)) << program.readAllStandardError().toStdString();
    // Long enough for the first read of the package to run.
    apptest::spin(1500ms);
    ASSERT_EQ(program.state(), QProcess::Running);

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(int(apptest::patience.count())));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(apptest::packageFiles(path), before) << "an unchanged paper is not written";
}

// A long paper takes a while to open; a quit that arrives meanwhile ends the
// program without waiting for the rest and without writing the paper.
TEST(AppProcessTest, ALongPaperBeingOpenedEndsOnTerminationWithoutTouchingIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"Thesis.lumivarka"_s);
    QString manuscript;
    for (int section = 1; section <= 200; ++section) {
        manuscript += u"## Chapter "_s + QString::number(section) + u"\n\n"_s;
        for (int paragraph = 0; paragraph < 10; ++paragraph)
            manuscript += u"The seedlings grown under the light regime were measured and compared. "_s.repeated(10)
                + u"\n\n"_s;
    }
    apptest::writePaper(path, manuscript);
    const QMap<QString, QByteArray> before = apptest::packageFiles(path);

    QProcess program;
    program.setProcessEnvironment(apptest::offscreenEnvironment());
    program.start(QStringLiteral(LUMIVARKA_PROGRAM), {path});
    ASSERT_TRUE(program.waitForStarted());
    // The program listens for second starts just before it takes over the
    // termination signals and opens the paper; a signal before that would
    // end it by the default action, which is not what this test is about.
    ASSERT_TRUE(apptest::spinUntil([] { return QFile::exists(SingleInstance::socketPath()); }))
        << program.readAllStandardError().toStdString();
    apptest::spin(300ms);
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(int(apptest::patience.count())))
        << "the program ended while the paper was opening";
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
    EXPECT_EQ(apptest::packageFiles(path), before) << "an unchanged paper is not written";
}

// A paper with damaged settings, opened by the program: moving its title line
// into the title page starts an autosave, which must keep the supplement and
// brand files that no readable record names, the items it skips, and the
// damaged settings beside the new ones.
TEST(AppProcessTest, TheAutosaveAfterTheOpeningMigrationKeepsWhatDamagedSettingsNoLongerName)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"Damaged.lumivarka"_s);
    apptest::writePaper(path, u"# A title line\n\nThe text.\n"_s);
    const QMap<QString, QByteArray> extras{
        {u"supplements/1a2b3c4d.csv"_s, "1,2\n"},
        {u"brand/aaaaaaaaaaaa~_brand.yml"_s, "color: {}\n"},
        {u"media/figures/plot.png"_s, "PLOT"},
        {u"settings.json"_s, "{\"references\": [garbage"},
    };
    for (auto it = extras.cbegin(); it != extras.cend(); ++it) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path + u'/' + it.key()).absolutePath()));
        QFile file(path + u'/' + it.key());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }
    const QMap<QString, QByteArray> before = apptest::packageFiles(path);

    QProcess program;
    program.setProcessEnvironment(apptest::offscreenEnvironment());
    program.start(QStringLiteral(LUMIVARKA_PROGRAM), {path});
    ASSERT_TRUE(program.waitForStarted());
    const auto migrated = [&] { return apptest::manuscriptOnDisk(path).startsWith(u"The text."_s); };
    EXPECT_TRUE(apptest::spinUntil(migrated)) << qPrintable(apptest::manuscriptOnDisk(path));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(int(apptest::patience.count())));

    const QMap<QString, QByteArray> after = apptest::packageFiles(path);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
        if (it.key() == u"manuscript.md"_s || it.key() == u"settings.json"_s || it.key() == u"meta.json"_s
            || it.key() == u"crdt/manuscript.crdt"_s)
            continue;
        EXPECT_EQ(after.value(it.key(), "missing"), it.value()) << qPrintable(it.key());
    }
    EXPECT_EQ(after.value(u"settings.damaged.json"_s), extras.value(u"settings.json"_s));
}

TEST(AppProcessTest, ASecondStartHandsItsPaperToTheRunningProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.filePath(u"First.lumivarka"_s);
    const QString second = dir.filePath(u"Second.lumivarka"_s);
    apptest::writePaper(first, u"One."_s);
    apptest::writePaper(second, u"Two."_s);
    const QString preferences = PreferencesStore::standardFilePath();
    const auto listed = [&](const QByteArray& name) {
        QFile file(preferences);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains(name);
    };

    QProcess running;
    running.setProcessEnvironment(apptest::offscreenEnvironment());
    running.start(QStringLiteral(LUMIVARKA_PROGRAM), {first});
    ASSERT_TRUE(apptest::spinUntil([&] { return listed("First.lumivarka"); }))
        << running.readAllStandardError().toStdString();

    // Started the way the file manager does, from another folder, with a
    // relative path.
    QProcess again;
    again.setProcessEnvironment(apptest::offscreenEnvironment());
    again.setWorkingDirectory(dir.path());
    again.start(QStringLiteral(LUMIVARKA_PROGRAM), {u"Second.lumivarka"_s});
    ASSERT_TRUE(again.waitForFinished(int(apptest::patience.count())));
    EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
    EXPECT_TRUE(apptest::spinUntil([&] { return listed("Second.lumivarka"); }))
        << "the running program opened the paper";
    EXPECT_EQ(running.state(), QProcess::Running);

    running.terminate();
    ASSERT_TRUE(running.waitForFinished(int(apptest::patience.count())));
    EXPECT_EQ(running.exitCode(), 0) << running.readAllStandardError().toStdString();
}

// A start while the running program is ending waits for it to be gone, then
// opens the paper itself: never in the ending program, never beside it. The
// ending program is stood in for by a listener of this test.
TEST(AppProcessTest, AStartWhileTheProgramEndsOpensItsPaperOnceThatOneIsGone)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(u"Waiting.lumivarka"_s);
    apptest::writePaper(path, u"Opened after the other program ended."_s);
    const QString preferences = PreferencesStore::standardFilePath();
    const auto listed = [&] {
        QFile file(preferences);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("Waiting.lumivarka");
    };

    auto ending = std::make_unique<SingleInstance>();
    ASSERT_TRUE(ending->listen());
    ending->setQuitting(true);
    QSignalSpy requested(ending.get(), &SingleInstance::openRequested);

    QProcess again;
    again.setProcessEnvironment(apptest::offscreenEnvironment());
    again.start(QStringLiteral(LUMIVARKA_PROGRAM), {path});
    ASSERT_TRUE(again.waitForStarted());
    apptest::spin(3s);
    EXPECT_EQ(again.state(), QProcess::Running) << again.readAllStandardError().toStdString();
    EXPECT_FALSE(listed()) << "nothing opened while the other program still writes";
    EXPECT_EQ(requested.size(), 0);

    ending.reset();
    EXPECT_TRUE(apptest::spinUntil(listed)) << again.readAllStandardError().toStdString();
    ASSERT_TRUE(apptest::spinUntil([] { return QFile::exists(SingleInstance::socketPath()); }))
        << "the new program listens for later starts";

    again.terminate();
    ASSERT_TRUE(again.waitForFinished(int(apptest::patience.count())));
    EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
}

// A session ends the program with a paper that was never saved: no question
// may hold the exit up. The paper is kept in the recovery folder of the
// user's data folder and offered again on the next start. The kept paper of
// an earlier end stands in for typing, which no outside process can do here.
TEST(AppProcessTest, ATerminationSignalKeepsTheNeverSavedPaperAndTheNextStartOffersIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString data = dir.filePath(u"data"_s);
    const QString config = dir.filePath(u"config"_s);
    const QString recovery = data + u"/Lumivarka/Lumivarka/Recovery"_s;
    ASSERT_TRUE(QDir().mkpath(recovery));
    PaperSettings settings;
    settings.titlePage.title = u"Kept Through The Night"_s;
    const QString kept = recovery + u"/0F3D6C2A-1B7E-4C55-9A0B-6D2E8F41C7A3.lumivarka"_s;
    const QString text = u"Words that were never saved anywhere."_s;
    apptest::writePaper(kept, text, settings);
    const QString saved = dir.filePath(u"Saved.lumivarka"_s);
    apptest::writePaper(saved, u"A saved paper."_s);

    QProcessEnvironment environment = apptest::offscreenEnvironment();
    environment.insert(u"XDG_DATA_HOME"_s, data);
    environment.insert(u"XDG_CONFIG_HOME"_s, config);
    const QString preferences = config + u"/Lumivarka/Lumivarka.ini"_s;
    // The window of a paper, once shown, is recorded under its title.
    const auto offered = [&] {
        QFile file(preferences);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("Kept Through The Night");
    };

    struct Run {
        const char* name;
        int signalNumber;
        QStringList arguments;
    };
    const Run runs[] = {{"Terminated", SIGTERM, {saved}}, {"HungUp", SIGHUP, {}}, {"Interrupted", SIGINT, {}}};
    for (const Run& run : runs) {
        QFile::remove(preferences);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(LUMIVARKA_PROGRAM), run.arguments);
        ASSERT_TRUE(program.waitForStarted()) << run.name;
        ASSERT_TRUE(apptest::spinUntil(offered)) << run.name << program.readAllStandardError().toStdString();
        ASSERT_EQ(program.state(), QProcess::Running) << run.name;

        ::kill(pid_t(program.processId()), run.signalNumber);
        ASSERT_TRUE(program.waitForFinished(int(apptest::patience.count())))
            << run.name << ": the program ended without a question";
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << run.name;
        EXPECT_EQ(program.exitCode(), 0) << run.name << program.readAllStandardError().toStdString();

        const QStringList left = QDir(recovery).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_EQ(left.size(), 1) << run.name << left.join(u", "_s).toStdString();
        const QString path = recovery + u'/' + left[0];
        EXPECT_EQ(QFile::permissions(recovery) & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
            QFileDevice::Permissions{})
            << run.name;
        QFile manuscript(path + u"/manuscript.md"_s);
        ASSERT_TRUE(manuscript.open(QIODevice::ReadOnly)) << run.name;
        EXPECT_EQ(manuscript.readAll().trimmed(), text.toUtf8()) << run.name;
        EXPECT_EQ(apptest::manuscriptOnDisk(path), text) << run.name;
    }
    EXPECT_EQ(apptest::manuscriptOnDisk(saved), u"A saved paper."_s);
}

} // namespace
} // namespace lumivarka

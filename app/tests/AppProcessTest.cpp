// The built program as a user or a session starts it: its version, and a
// paper opened from the command line and ended by a termination signal.

#include "AppTesting.h"
#include "platform/PreferencesStore.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

QProcessEnvironment offscreen()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    return environment;
}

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
    ASSERT_TRUE(program.waitForFinished(60000));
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
    program.setProcessEnvironment(offscreen());
    program.start(QStringLiteral(LUMIVARKA_PROGRAM), {path});
    ASSERT_TRUE(program.waitForStarted());
    // The program lists the paper among the recent ones once it has opened it.
    const QString preferences = PreferencesStore::standardFilePath();
    const auto listed = [&] {
        QFile file(preferences);
        return file.open(QIODevice::ReadOnly) && file.readAll().contains("Untouched.lumivarka");
    };
    ASSERT_TRUE(apptest::spinUntil(listed, 60s)) << program.readAllStandardError().toStdString();
    // Long enough for the first read of the package to run.
    apptest::spin(1500ms);
    ASSERT_EQ(program.state(), QProcess::Running);

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(60000));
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
    program.setProcessEnvironment(offscreen());
    program.start(QStringLiteral(LUMIVARKA_PROGRAM), {path});
    ASSERT_TRUE(program.waitForStarted());
    const auto migrated = [&] { return apptest::manuscriptOnDisk(path).startsWith(u"The text."_s); };
    EXPECT_TRUE(apptest::spinUntil(migrated, 60s)) << qPrintable(apptest::manuscriptOnDisk(path));
    program.terminate();
    ASSERT_TRUE(program.waitForFinished(60000));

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
    running.setProcessEnvironment(offscreen());
    running.start(QStringLiteral(LUMIVARKA_PROGRAM), {first});
    ASSERT_TRUE(apptest::spinUntil([&] { return listed("First.lumivarka"); }, 60s))
        << running.readAllStandardError().toStdString();

    // Started the way the file manager does, from another folder, with a
    // relative path.
    QProcess again;
    again.setProcessEnvironment(offscreen());
    again.setWorkingDirectory(dir.path());
    again.start(QStringLiteral(LUMIVARKA_PROGRAM), {u"Second.lumivarka"_s});
    ASSERT_TRUE(again.waitForFinished(60000));
    EXPECT_EQ(again.exitCode(), 0) << again.readAllStandardError().toStdString();
    EXPECT_TRUE(apptest::spinUntil([&] { return listed("Second.lumivarka"); }, 30s))
        << "the running program opened the paper";
    EXPECT_EQ(running.state(), QProcess::Running);

    running.terminate();
    ASSERT_TRUE(running.waitForFinished(60000));
    EXPECT_EQ(running.exitCode(), 0) << running.readAllStandardError().toStdString();
}

} // namespace
} // namespace lumivarka

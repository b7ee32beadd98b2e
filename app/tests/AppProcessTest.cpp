// The built program as a user or a session starts it: its version, and a
// paper opened from the command line and ended by a termination signal.

#include "AppTesting.h"
#include "platform/PreferencesStore.h"

#include <gtest/gtest.h>

#include <QFile>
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

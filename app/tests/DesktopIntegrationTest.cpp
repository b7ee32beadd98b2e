/*
 * Runs the repository's install-desktop.sh under bash with XDG_DATA_HOME pointed into a temporary
 * folder, then reads back what the script left there. One test installs a program whose path is
 * full of special characters and checks the MIME type and the desktop entry; the other checks that
 * the script exits with 0 even when it cannot write or gets no program.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

using namespace Qt::StringLiterals;

namespace {

const QString repository = QDir::cleanPath(QStringLiteral(LUMIVARKA_TEST_FIXTURES) + u"/../../.."_s);

QString readText(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

struct ScriptRun {
    int exitCode = -1;
    QString errors;
};

ScriptRun installDesktop(const QString& dataHome, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"XDG_DATA_HOME"_s, dataHome);
    process.setProcessEnvironment(environment);
    process.start(u"bash"_s, QStringList{repository + u"/scripts/install-desktop.sh"_s} + arguments);
    // A script that does not start or finish within a minute gives the default exit code of -1, as
    // a crash does below, so neither passes for success.
    if (!process.waitForFinished(60000))
        return {};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardError())};
}

TEST(DesktopIntegration, InstallsTheMimeTypeAndTheProgramForTheUser)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString dataHome = home.filePath(u"share"_s);
    // Characters a desktop entry must escape inside a quoted argument.
    const QString program = u"/opt/my apps/a$b\\c\"d%e/lumivarka"_s;

    const ScriptRun run = installDesktop(dataHome, {program});

    ASSERT_EQ(run.exitCode, 0) << run.errors.toStdString();
    EXPECT_EQ(readText(dataHome + u"/mime/packages/lumivarka-paper.xml"_s),
        readText(repository + u"/app/desktop/lumivarka-paper.xml"_s));
    const QStringList entry = readText(dataHome + u"/applications/lumivarka.desktop"_s).split(u'\n');
    EXPECT_TRUE(entry.contains(u"Exec=\"/opt/my apps/a\\\\$b\\\\\\\\c\\\\\"d%%e/lumivarka\" %U"_s))
        << entry.join(u'\n').toStdString();
    // TryExec is a plain string and not a quoted command, so only the backslash is doubled.
    EXPECT_TRUE(entry.contains(u"TryExec=/opt/my apps/a$b\\\\c\"d%e/lumivarka"_s));
    EXPECT_TRUE(entry.contains(u"MimeType=application/x-lumivarka-paper;"_s));

    // The desktop's MIME database, when the tool that builds it is there,
    // knows papers by their folder name.
    if (!QStandardPaths::findExecutable(u"update-mime-database"_s).isEmpty()) {
        EXPECT_TRUE(readText(dataHome + u"/mime/globs2"_s).contains(u"application/x-lumivarka-paper:*.lumivarka"_s));
        EXPECT_TRUE(
            readText(dataHome + u"/mime/subclasses"_s).contains(u"application/x-lumivarka-paper inode/directory"_s));
    }
}

// The program must start whatever happens here.
TEST(DesktopIntegration, NeverFails)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString blocked = home.filePath(u"file"_s);
    QFile file(blocked);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    // The data folder is a regular file here, so no folder can be made below it.
    const ScriptRun unwritable = installDesktop(blocked, {u"/usr/bin/lumivarka"_s});
    EXPECT_EQ(unwritable.exitCode, 0);
    EXPECT_FALSE(unwritable.errors.isEmpty());

    EXPECT_EQ(installDesktop(home.filePath(u"share"_s), {}).exitCode, 0);
}

} // namespace

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#ifdef LUMIVARKA_TEST_GUI
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

int main(int argc, char** argv)
{
    // Tests never touch the user's real configuration: home, settings, caches
    // and data folders all go into one throw-away directory for the run.
    QTemporaryDir home;
    if (!home.isValid())
        qFatal("cannot create a temporary home for the tests");
    qputenv("HOME", QFile::encodeName(home.path()));
    // The folders exist from the start: moving an item to the trash makes its
    // trash only inside an existing data folder, and where that is missing
    // files land in the working directory instead. With the home beside the
    // tests' papers, on the same disk, the trash is this one and not the
    // disk's own.
    for (const char* name : {"config", "cache", "data"})
        QDir().mkpath(home.filePath(QString::fromLatin1(name)));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath(QStringLiteral("cache"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    // The runtime folder must exist and be private to the user.
    const QString runtime = home.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    TestApplication app(argc, argv);
    TestApplication::setOrganizationName(QStringLiteral("Lumivarka"));
    TestApplication::setApplicationName(QStringLiteral("Lumivarka"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

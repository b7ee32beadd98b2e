// Showing a file in the file manager: the ShowItems call a file manager
// serving FileManager1 receives, and the folder opened where none answers.
// The bus is a private dbus-daemon of the test's own.

#include "platform/FileManagerReveal.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>

#include <optional>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// What a file manager serving the interface is asked.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    // Grows in step with startupIds: the same index in both belongs to the same call.
    QList<QStringList> shown;
    QStringList startupIds;

public Q_SLOTS:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId)
    {
        shown.append(uris);
        startupIds.append(startupId);
    }
};

// What the file manager's previewer is asked.
class FakePreviewer : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.gnome.NautilusPreviewer")
public:
    QStringList shown;

public Q_SLOTS:
    Q_SCRIPTABLE void ShowFile(const QString& uri, int windowHandle, bool closeIfShown)
    {
        // These checks run inside the call, while the test spins the event loop, and hold for any
        // file previewed: no parent window is given, and a preview already open is not to be
        // closed.
        EXPECT_EQ(windowHandle, 0);
        EXPECT_FALSE(closeIfShown);
        shown.append(uri);
    }
};

// Runs a private dbus-daemon with one connection that plays both parts: the fakes are registered
// on it, and the code under test sends its calls over it.
class RevealTestBus {
public:
    RevealTestBus()
    {
        const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        // Returning early, here or when the daemon stays silent, leaves the connection empty,
        // which isUp() reports as false.
        if (daemon.isEmpty())
            return;
        m_daemon.start(daemon, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        if (!m_daemon.waitForReadyRead(30'000))
            return;
        // The address line ends in a line feed that is not part of the address, hence the trim.
        const QString address = QString::fromUtf8(m_daemon.readLine().trimmed());
        m_connection.emplace(QDBusConnection::connectToBus(address, m_name));
    }
    ~RevealTestBus()
    {
        // The handle is dropped before the name is disconnected, because Qt keeps a connection
        // open while a handle to it remains; the daemon goes after both.
        m_connection.reset();
        QDBusConnection::disconnectFromBus(m_name);
        m_daemon.terminate();
        m_daemon.waitForFinished(30'000);
    }
    // Check this before connection(), which dereferences the optional without looking.
    bool isUp() const { return m_connection && m_connection->isConnected(); }
    QDBusConnection& connection() { return *m_connection; }

private:
    QString m_name = u"lumivarka-reveal-test"_s;
    QProcess m_daemon;
    std::optional<QDBusConnection> m_connection;
};

TEST(FileManagerReveal, AFileManagerIsAskedToShowTheFileSelected)
{
    RevealTestBus bus;
    if (!bus.isUp())
        GTEST_SKIP() << "no dbus-daemon";
    FakeFileManager manager;
    ASSERT_TRUE(bus.connection().registerObject(
        u"/org/freedesktop/FileManager1"_s, &manager, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.connection().registerService(u"org.freedesktop.FileManager1"_s));

    QTemporaryDir dir;
    // The space in the name shows whether the URI is percent-encoded.
    const QString file = dir.filePath(u"Paper with space.lumivarka"_s);
    // Made as a folder, so the path to show is itself a directory; it must be shown as an item,
    // not opened as the folder to look in.
    QDir().mkpath(file);
    std::optional<QString> opened;
    // The callback stands in for opening a folder. An optional tells "not called" from "called
    // with an empty path".
    desktop::revealInFileManager(file, bus.connection(), [&](const QString& folder) { opened = folder; });
    // The fake's slot runs on this thread, so the event loop has to turn before the call can
    // arrive.
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown.first(), QStringList{QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded)});
    EXPECT_EQ(manager.startupIds.first(), QString());
    // Gives a late reply the chance to set off the fallback by mistake before the next line checks
    // that it did not.
    QCoreApplication::processEvents();
    EXPECT_FALSE(opened.has_value()) << "the file manager answered: no folder is opened";
}

TEST(FileManagerReveal, WithoutAFileManagerTheFolderOpens)
{
    RevealTestBus bus;
    if (!bus.isUp())
        GTEST_SKIP() << "no dbus-daemon";
    // Nobody owns the FileManager1 name on this fresh bus, so the call fails and the fallback gets
    // the parent taken from the path: "/some/folder/file.csv" gives "/some/folder".
    std::optional<QString> opened;
    desktop::revealInFileManager(
        u"/some/folder/file.csv"_s, bus.connection(), [&](const QString& folder) { opened = folder; });
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return opened.has_value(); }));
    EXPECT_EQ(*opened, u"/some/folder"_s);

    // No bus at all: the folder at once.
    opened.reset();
    // A QDBusConnection made from a name nobody has opened is simply not connected. The result is
    // checked without spinning, so the callback must run before revealInFileManager returns.
    desktop::revealInFileManager(
        u"/other/place/x.pdf"_s, QDBusConnection(u"not-connected"_s), [&](const QString& folder) { opened = folder; });
    EXPECT_EQ(opened, std::optional<QString>(u"/other/place"_s));
}

TEST(FileManagerReveal, APreviewGoesToThePreviewerOrElseToTheFallback)
{
    RevealTestBus bus;
    if (!bus.isUp())
        GTEST_SKIP() << "no dbus-daemon";
    bool fellBack = false;
    // Runs before the previewer is registered below; the order lets one bus serve both cases.
    desktop::previewFile(u"/tmp/data.csv"_s, bus.connection(), [&] { fellBack = true; });
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return fellBack; })) << "no previewer: the fallback";

    FakePreviewer previewer;
    ASSERT_TRUE(bus.connection().registerObject(
        u"/org/gnome/NautilusPreviewer"_s, &previewer, QDBusConnection::ExportScriptableSlots));
    ASSERT_TRUE(bus.connection().registerService(u"org.gnome.NautilusPreviewer"_s));
    // Still true from the first half, so without this reset the last check would fail whatever the
    // second call did.
    fellBack = false;
    desktop::previewFile(u"/tmp/a b.csv"_s, bus.connection(), [&] { fellBack = true; });
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return !previewer.shown.isEmpty(); }));
    // The path goes out as a file URI, its space as %20.
    EXPECT_EQ(previewer.shown.first(), u"file:///tmp/a%20b.csv"_s);
    // Lets a reply still under way be handled, so that a mistaken fallback would show in the next
    // check.
    QCoreApplication::processEvents();
    EXPECT_FALSE(fellBack);
}

} // namespace
} // namespace lumivarka

#include "FileManagerRevealTest.moc"

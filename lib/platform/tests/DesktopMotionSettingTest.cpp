// The desktop's wish for less movement: KDE's kdeglobals factor, and GNOME's
// enable-animations as the settings portal reads it and announces changes,
// served here by a portal of the test's own on a private bus.

#include "platform/DesktopMotionSetting.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusVariant>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// Calls the parser on raw bytes, so neither a file nor a bus is involved. What counts is a number
// equal to zero under [KDE]: "0" and "0.0" reduce motion, 2 does not, and the same key under
// [Other] is passed over. "none" must stay apart from a real zero, since Qt's number conversions
// also return 0 when they fail.
TEST(DesktopMotionSetting, KdeGlobalsReduceMotionOnlyAtAFactorOfZero)
{
    const struct {
        const char* name;
        QByteArray text;
        bool reduces;
    } cases[] = {
        {"no file", "", false},
        {"factor zero", "[KDE]\nAnimationDurationFactor=0\n", true},
        {"factor zero with spaces", "[General]\nx=1\n\n[KDE]\nAnimationDurationFactor = 0.0\n", true},
        {"slower animations", "[KDE]\nAnimationDurationFactor=2\n", false},
        {"another group's key", "[Other]\nAnimationDurationFactor=0\n[KDE]\nSingleClick=false\n", false},
        {"not a number", "[KDE]\nAnimationDurationFactor=none\n", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DesktopMotionSetting::kdeGlobalsReduceMotion(c.text), c.reduces) << c.name;
}

// The portal as GNOME's serves it: Read answers a variant in a variant.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Starts as off, so the first Read already asks for less motion and gives the setting a change
    // to report.
    bool animations = false;

public Q_SLOTS:
    // Q_SCRIPTABLE is what puts the slot on the bus: the test registers this object with
    // scriptable slots and signals exported, nothing else.
    Q_SCRIPTABLE QDBusVariant Read(const QString& group, const QString& key)
    {
        EXPECT_EQ(group, u"org.gnome.desktop.interface"_s);
        EXPECT_EQ(key, u"enable-animations"_s);
        // The inner QDBusVariant is packed into a QVariant before the outer one goes around it. A
        // reader that unwraps once finds another variant here, not the bool.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(animations)));
    }

Q_SIGNALS:
    // Carries its value in a single variant, unlike the doubled one Read returns, so the setting
    // has to cope with both depths.
    Q_SCRIPTABLE void SettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

// Runs a private dbus-daemon with two separate named connections to it, so the portal's side and
// the setting's side talk through the daemon as two programs would.
class MotionTestBus {
public:
    MotionTestBus()
    {
        const QString daemon = QStandardPaths::findExecutable(u"dbus-daemon"_s);
        // Both early returns leave the connections empty; isUp() then answers false and the test
        // is skipped, not failed.
        if (daemon.isEmpty())
            return;
        m_daemon.start(daemon, {u"--session"_s, u"--nofork"_s, u"--print-address=1"_s});
        // The daemon prints its address to standard output, descriptor 1, and there is nothing to
        // connect to until that line has arrived.
        if (!m_daemon.waitForReadyRead(30'000))
            return;
        const QString address = QString::fromUtf8(m_daemon.readLine().trimmed());
        m_service.emplace(QDBusConnection::connectToBus(address, u"motion-test-service"_s));
        m_client.emplace(QDBusConnection::connectToBus(address, u"motion-test-client"_s));
    }
    ~MotionTestBus()
    {
        // Qt keeps named connections in a registry of its own and closes one when its name is
        // disconnected and no handle is left. So the handles go first, then the names, and the
        // daemon is stopped last.
        m_service.reset();
        m_client.reset();
        QDBusConnection::disconnectFromBus(u"motion-test-service"_s);
        QDBusConnection::disconnectFromBus(u"motion-test-client"_s);
        m_daemon.terminate();
        m_daemon.waitForFinished(30'000);
    }
    // Has to be true before service() or client() is called, as both dereference their optional
    // unchecked.
    bool isUp() const { return m_service && m_service->isConnected() && m_client && m_client->isConnected(); }
    QDBusConnection& service() { return *m_service; }
    QDBusConnection& client() { return *m_client; }

private:
    QProcess m_daemon;
    std::optional<QDBusConnection> m_service;
    std::optional<QDBusConnection> m_client;
};

TEST(DesktopMotionSetting, FollowsTheDesktopsAnimationsSwitchWhileItRuns)
{
    // Declared first and so destroyed last: the portal and the setting are gone before the
    // connections they use are closed.
    MotionTestBus bus;
    if (!bus.isUp())
        GTEST_SKIP() << "no dbus-daemon";
    FakePortal portal;
    // Object and service name are both in place before the setting is built, so its first question
    // finds a portal to answer it.
    ASSERT_TRUE(bus.service().registerObject(u"/org/freedesktop/portal/desktop"_s, &portal,
        QDBusConnection::ExportScriptableSlots | QDBusConnection::ExportScriptableSignals));
    ASSERT_TRUE(bus.service().registerService(u"org.freedesktop.portal.Desktop"_s));

    QTemporaryDir dir;
    // No kdeglobals is written in this folder, so the wish for less motion can come from the
    // portal alone.
    DesktopMotionSetting setting(bus.client(), dir.filePath(u"kdeglobals"_s));
    int changes = 0;
    QObject::connect(&setting, &DesktopMotionSetting::changed, [&] { ++changes; });
    // The portal lives on this same thread, so its Read runs only while the event loop turns; a
    // blocking wait would never get the answer.
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return setting.reducesMotion(); }))
        << "animations off on the desktop: less motion";

    // True means animations are on, so the setting has to go back to not reducing motion.
    Q_EMIT portal.SettingChanged(
        u"org.gnome.desktop.interface"_s, u"enable-animations"_s, QDBusVariant(QVariant(true)));
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return !setting.reducesMotion(); }));
    // A different key of the same group, with text as its value: it must not be taken for the
    // animations switch.
    Q_EMIT portal.SettingChanged(u"org.gnome.desktop.interface"_s, u"font-name"_s, QDBusVariant(u"Sans 11"_s));
    QCoreApplication::processEvents();
    EXPECT_FALSE(setting.reducesMotion());
    // One change when Read answered false and one when the signal said true; the font-name signal
    // adds none.
    EXPECT_EQ(changes, 2);
}

TEST(DesktopMotionSetting, WithoutABusOnlyKdeGlobalsSpeak)
{
    QTemporaryDir dir;
    QFile globals(dir.filePath(u"kdeglobals"_s));
    ASSERT_TRUE(globals.open(QIODevice::WriteOnly));
    globals.write("[KDE]\nAnimationDurationFactor=0\n");
    // Closing flushes what QFile still buffers, so the setting finds the whole text when it opens
    // the file itself.
    globals.close();
    // Built without a connection. The answer is checked with no event loop in between, so the file
    // has to be read during construction or on asking.
    DesktopMotionSetting setting(globals.fileName());
    EXPECT_TRUE(setting.reducesMotion());
}

} // namespace
} // namespace lumivarka

#include "DesktopMotionSettingTest.moc"

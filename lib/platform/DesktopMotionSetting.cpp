/*
 * Joins two desktop sources, one flag each, into a single answer that is true when either asks for
 * less motion. Construction reads the KDE file at once, then subscribes to the portal's signal and
 * sends an asynchronous read for the GNOME value, so the answer may still change once the event
 * loop runs. Replies and signals end in setGnome() or readKdeGlobals(), which emit changed() only
 * when the joined answer flips.
 */
#include "platform/DesktopMotionSetting.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QFile>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString portalService = u"org.freedesktop.portal.Desktop"_s;
const QString portalPath = u"/org/freedesktop/portal/desktop"_s;
const QString portalInterface = u"org.freedesktop.portal.Settings"_s;
const QString gnomeInterfaceGroup = u"org.gnome.desktop.interface"_s;
const QString animationsKey = u"enable-animations"_s;

// The portal's Read wraps the value in a variant, older versions twice.
QVariant unwrapped(QVariant value)
{
    // The bound ends the loop on deeper nesting; what is then still a variant fails the callers'
    // Bool test and is ignored.
    for (int depth = 0; depth < 4 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    return value;
}

} // namespace

DesktopMotionSetting& DesktopMotionSetting::shared()
{
    // Never deleted, so no destructor runs during static destruction, when the application object
    // is already gone.
    static auto* setting = new DesktopMotionSetting(QDBusConnection::sessionBus(),
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + u"/kdeglobals"_s);
    return *setting;
}

DesktopMotionSetting::DesktopMotionSetting(const QDBusConnection& bus, QString kdeGlobalsPath, QObject* parent)
    : QObject(parent)
    , m_kdeGlobalsPath(std::move(kdeGlobalsPath))
{
    // Comes before the bus test, so that the KDE answer is there without a session bus too.
    readKdeGlobals();
    if (!bus.isConnected())
        return;
    QDBusConnection connection(bus);
    // Any sender: the portal's signal comes from its unique name.
    connection.connect(
        QString(), portalPath, portalInterface, u"SettingChanged"_s, this, SLOT(settingChanged(QDBusMessage)));
    // Sent after the subscription, so that a change made between the two is still announced.
    QDBusMessage read = QDBusMessage::createMethodCall(portalService, portalPath, portalInterface, u"Read"_s);
    read.setArguments({gnomeInterfaceGroup, animationsKey});
    // The watcher is a child of this object, so destroying the setting early also drops the
    // pending reply.
    auto* watcher = new QDBusPendingCallWatcher(connection.asyncCall(read), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* self) {
        self->deleteLater();
        const QDBusMessage reply = self->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return;
        const QVariant value = unwrapped(reply.arguments().constFirst());
        // The key says that animations are on, the flag that motion is reduced, hence the
        // negation. A value of another type leaves the flag as it was.
        if (value.typeId() == QMetaType::Bool)
            setGnome(!value.toBool());
    });
}

// Connects to no signal, so the answer stays as read here unless settingChanged() is called
// directly.
DesktopMotionSetting::DesktopMotionSetting(QString kdeGlobalsPath, QObject* parent)
    : QObject(parent)
    , m_kdeGlobalsPath(std::move(kdeGlobalsPath))
{
    readKdeGlobals();
}

bool DesktopMotionSetting::kdeGlobalsReduceMotion(const QByteArray& kdeGlobals)
{
    // The first matching entry in a [KDE] group decides: "AnimationDurationFactor=0" gives true,
    // "=0.5" gives false, and so does a value that is no number. The same entry under another
    // group is skipped.
    bool inKdeGroup = false;
    for (const QByteArray& raw : kdeGlobals.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.startsWith('[')) {
            inKdeGroup = line == "[KDE]";
            continue;
        }
        if (!inKdeGroup || !line.startsWith("AnimationDurationFactor"))
            continue;
        const qsizetype equals = line.indexOf('=');
        // The prefix test above also lets longer key names through, so the whole name before the
        // equals sign is compared.
        if (equals < 0 || line.left(equals).trimmed() != "AnimationDurationFactor")
            continue;
        bool ok = false;
        const double factor = line.mid(equals + 1).trimmed().toDouble(&ok);
        return ok && factor <= 0;
    }
    return false;
}

void DesktopMotionSetting::readKdeGlobals()
{
    QFile file(m_kdeGlobalsPath);
    const bool before = reducesMotion();
    // A file that cannot be opened counts as no wish for less motion, which also clears an earlier
    // true. At most the first 1024 * 1024 bytes are read.
    m_kdeReduces = file.open(QIODevice::ReadOnly) && kdeGlobalsReduceMotion(file.read(1024 * 1024));
    if (reducesMotion() != before)
        Q_EMIT changed(reducesMotion());
}

void DesktopMotionSetting::settingChanged(const QDBusMessage& message)
{
    const QList<QVariant> arguments = message.arguments();
    if (arguments.size() != 3)
        return;
    const QString group = arguments.at(0).toString();
    const QString key = arguments.at(1).toString();
    if (group == gnomeInterfaceGroup && key == animationsKey) {
        const QVariant flag = unwrapped(arguments.at(2));
        if (flag.typeId() == QMetaType::Bool)
            setGnome(!flag.toBool());
        return;
    }
    // KDE's portal announces its own groups; kdeglobals holds the answer.
    if (group.startsWith(u"org.kde"_s))
        readKdeGlobals();
}

void DesktopMotionSetting::setGnome(bool reduces)
{
    // Taken before the flag changes. With m_kdeReduces already true, a GNOME change leaves the
    // joined answer at true and nothing is emitted.
    const bool before = reducesMotion();
    m_gnomeReduces = reduces;
    if (reducesMotion() != before)
        Q_EMIT changed(reducesMotion());
}

} // namespace lumivarka

#pragma once

// DesktopMotionSetting — whether the desktop asks applications for less
// movement on screen, where it has such a setting: GNOME-family desktops
// keep it as org.gnome.desktop.interface enable-animations, which the
// settings portal (org.freedesktop.portal.Settings on the session bus)
// serves and announces changes of; KDE keeps AnimationDurationFactor in
// kdeglobals, 0 meaning no animations. Read at start and followed while the
// program runs (the portal's SettingChanged signal; kdeglobals when a
// change is announced, and on each start). False where the desktop says
// nothing. Main thread.

#include <QObject>
#include <QString>

class QDBusConnection;
class QDBusMessage;

namespace lumivarka {

class DesktopMotionSetting final : public QObject {
    Q_OBJECT
public:
    // Over the session bus and the user's kdeglobals.
    static DesktopMotionSetting& shared();

    DesktopMotionSetting(const QDBusConnection& bus, QString kdeGlobalsPath, QObject* parent = nullptr);
    // Without a bus: kdeglobals only.
    explicit DesktopMotionSetting(QString kdeGlobalsPath, QObject* parent = nullptr);

    bool reducesMotion() const { return m_gnomeReduces || m_kdeReduces; }

    // AnimationDurationFactor of the [KDE] group of a kdeglobals text is 0.
    static bool kdeGlobalsReduceMotion(const QByteArray& kdeGlobals);

Q_SIGNALS:
    void changed(bool reducesMotion);

public Q_SLOTS:
    // The portal's SettingChanged signal (D-Bus reaches public slots only).
    void settingChanged(const QDBusMessage& message);

private:
    void setGnome(bool reduces);
    void readKdeGlobals();

    QString m_kdeGlobalsPath;
    bool m_gnomeReduces = false;
    bool m_kdeReduces = false;
};

} // namespace lumivarka

#pragma once

// PaperMotion — whether the user asked for less movement on screen, the one
// place every animating view learns it from.
//
// Either the desktop asks for it (DesktopMotionSetting: GNOME's and KDE's
// settings, followed while they change) or the user did in this program's
// Settings ("lumivarka.reduceMotion", off unless set). MotionPreference::
// shared() tells its listeners whenever the outcome changes, so open views
// follow without a restart.
//
// Main thread only.

#include <QObject>

namespace lumivarka {

class DesktopMotionSetting;
class PreferencesStore;

struct PaperMotion {
    bool reduceMotion = false;

    friend bool operator==(const PaperMotion&, const PaperMotion&) = default;
};

class MotionPreference final : public QObject {
    Q_OBJECT
public:
    static constexpr const char16_t* key = u"lumivarka.reduceMotion";

    // Over the app's preferences store.
    static MotionPreference& shared();

    // `desktop`, when given, outlives this.
    explicit MotionPreference(
        PreferencesStore& store, DesktopMotionSetting* desktop = nullptr, QObject* parent = nullptr);

    PaperMotion motion() const { return PaperMotion{m_chosen || m_desktopReduces}; }
    // The user's own choice, apart from the desktop's.
    bool chosenReduceMotion() const { return m_chosen; }
    // Stores the user's choice; emits changed only when the outcome differs.
    void setReduceMotion(bool value);

Q_SIGNALS:
    void changed(lumivarka::PaperMotion motion);

private:
    void update(bool chosen, bool desktopReduces);

    PreferencesStore& m_store;
    bool m_chosen = false;
    bool m_desktopReduces = false;
};

// The current preference, as views read it.
PaperMotion paperMotion();

} // namespace lumivarka

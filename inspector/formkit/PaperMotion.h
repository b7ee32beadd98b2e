#pragma once

// PaperMotion — whether the user asked for less movement on screen, the one
// place every animating view learns it from.
//
// The desktop offers no query for it, so it is a preference of this program
// ("lumivarka.reduceMotion", off unless set). MotionPreference::shared()
// reads it once and tells its listeners when it is changed in this process,
// so open views follow without a restart.
//
// Main thread only.

#include <QObject>

namespace lumivarka {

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

    explicit MotionPreference(PreferencesStore& store, QObject* parent = nullptr);

    PaperMotion motion() const { return m_motion; }
    // Stores the value; emits changed only when it differs.
    void setReduceMotion(bool value);

Q_SIGNALS:
    void changed(lumivarka::PaperMotion motion);

private:
    PreferencesStore& m_store;
    PaperMotion m_motion;
};

// The current preference, as views read it.
PaperMotion paperMotion();

} // namespace lumivarka

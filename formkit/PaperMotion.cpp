/*
 * Combines the stored choice and the desktop's setting into one outcome, true when either is true.
 * Both sources go through update(), which is the single place that emits changed().
 */
#include "formkit/PaperMotion.h"

#include "platform/DesktopMotionSetting.h"
#include "platform/PreferencesStore.h"

#include <QString>

namespace lumivarka {

MotionPreference& MotionPreference::shared()
{
    // Created on first use and never deleted, so the returned reference stays valid until the
    // process ends.
    static auto* preference = new MotionPreference(PreferencesStore::standard(), &DesktopMotionSetting::shared());
    return *preference;
}

MotionPreference::MotionPreference(PreferencesStore& store, DesktopMotionSetting* desktop, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    m_chosen = m_store.boolValue(QString::fromUtf16(key)).value_or(false);
    if (desktop != nullptr) {
        m_desktopReduces = desktop->reducesMotion();
        connect(desktop, &DesktopMotionSetting::changed, this, [this](bool reduces) { update(m_chosen, reduces); });
    }
}

void MotionPreference::setReduceMotion(bool value)
{
    m_store.setBool(QString::fromUtf16(key), value);
    update(value, m_desktopReduces);
}

void MotionPreference::update(bool chosen, bool desktopReduces)
{
    const PaperMotion before = motion();
    m_chosen = chosen;
    m_desktopReduces = desktopReduces;
    // If the desktop already reduces motion, switching the user's choice leaves the outcome true
    // and emits nothing.
    if (motion() != before)
        Q_EMIT changed(motion());
}

PaperMotion paperMotion()
{
    return MotionPreference::shared().motion();
}

} // namespace lumivarka

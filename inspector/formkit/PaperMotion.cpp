/*
 * Keeps the reduced-motion preference in memory, read from the store once at construction, so
 * views can ask for it while painting without a store lookup.
 */
#include "inspector/formkit/PaperMotion.h"

#include "platform/PreferencesStore.h"

#include <QString>

namespace lumivarka {

MotionPreference& MotionPreference::shared()
{
    // Never deleted, so it outlives any static object that asks for it during exit.
    static auto* preference = new MotionPreference(PreferencesStore::standard());
    return *preference;
}

MotionPreference::MotionPreference(PreferencesStore& store, QObject* parent)
    : QObject(parent)
    , m_store(store)
{
    m_motion.reduceMotion = m_store.boolValue(QString::fromUtf16(key)).value_or(false);
}

void MotionPreference::setReduceMotion(bool value)
{
    m_store.setBool(QString::fromUtf16(key), value);
    if (m_motion.reduceMotion == value)
        return;
    m_motion.reduceMotion = value;
    Q_EMIT changed(m_motion);
}

PaperMotion paperMotion()
{
    return MotionPreference::shared().motion();
}

} // namespace lumivarka

/*
 * Sets a preference's raw stored text aside under a companion key, and reports whether this call
 * made the copy.
 */
#include "platform/DamagedPreference.h"

#include "platform/Logging.h"

namespace lumivarka::internal {

bool keepDamagedPreference(PreferencesStore& defaults, const QString& key)
{
    const QString companion = PreferencesStore::damagedKey(key);
    // A later, perhaps already reduced, text must not replace the first copy.
    if (defaults.contains(companion)) {
        qCWarning(lcPreferences, "Part of the preference %s could not be read; %s already holds an earlier copy.",
            qUtf8Printable(key), qUtf8Printable(companion));
        return false;
    }
    // When the store gives no text for the key there is nothing to copy, and the result is false
    // without a warning.
    const std::optional<QString> text = defaults.stringValue(key);
    if (!text)
        return false;
    defaults.setString(companion, *text);
    qCWarning(lcPreferences,
        "Part of the preference %s could not be read and was left out; its stored text is kept "
        "under %s.",
        qUtf8Printable(key), qUtf8Printable(companion));
    return true;
}

} // namespace lumivarka::internal

#pragma once

// Keeping a preference's stored text aside when part of it could not be read.
//
// PreferencesStore::decodeJson() keeps the text of a value that does not
// decode at all. A value that decodes only in part (one bad entry in a list
// of good ones) is used without the bad part, and the next save writes the
// value back without it; keeping the original text first means nothing the
// user had is lost. The same companion key is used, and the same rule: the
// first damaged text kept is the one that stays.

#include "platform/PreferencesStore.h"

#include <QString>

namespace lumivarka::internal {

// Copies the text stored under `key` to PreferencesStore::damagedKey(key)
// unless that key already holds a copy. True when a copy was made now.
bool keepDamagedPreference(PreferencesStore& defaults, const QString& key);

} // namespace lumivarka::internal

#pragma once

// Reading a package's settings.json so that nothing in it is lost unseen.
//
// The settings reader is tolerant: a value of the wrong type, a list entry it
// cannot decode or a record missing a field is dropped and the rest is read.
// Whatever it drops would be gone after the next save, so the reading is
// checked: the decoded settings, encoded again, must hold every value of the
// file (keys this version does not know aside, which the writer carries over
// anyway). When they do not, or when the file does not decode at all, the
// original bytes are to be kept as a sidecar.
//
// Pure; any thread.

#include "model/PaperSettings.h"

#include <QByteArray>
#include <QJsonObject>

namespace lumivarka::package {

struct SettingsReading {
    PaperSettings settings; // defaults when the bytes do not decode
    bool decoded = false; // the bytes are a JSON object that decodes as settings
    bool complete = false; // decoded, and nothing in the file was dropped
};

SettingsReading readSettings(const QByteArray& bytes);

// Every value of `original` (a settings.json object) is in `encoded` (the
// decoded settings encoded again): objects key by key, list entries each in
// some entry of the other list, texts compared without regard to case (ids
// are written upper-case), a null counting as absent. Unknown top-level keys
// are not looked at. Nesting deeper than any settings value counts as lost.
bool holdsEveryValue(const QJsonObject& original, const QJsonObject& encoded);

} // namespace lumivarka::package

/*
 * Decodes settings bytes and then checks the result by encoding it again and searching that
 * encoding for the original values. The comparison is one-way: values that only the encoding has,
 * such as filled-in defaults, do not count against it. holds() and holdsObject() call each other
 * down the tree, passing a depth that bounds the recursion.
 */
#include "document/SettingsReading.h"

#include "platform/Json.h"

#include <QJsonArray>
#include <QJsonValue>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace lumivarka::package {

namespace {

// Deeper than any value the settings hold.
constexpr int maxSettingsDepth = 32;

bool holds(const QJsonValue& original, const QJsonValue& encoded, int depth);

bool holdsObject(const QJsonObject& original, const QJsonObject& encoded, int depth)
{
    for (auto it = original.constBegin(); it != original.constEnd(); ++it) {
        if (it.value().isNull())
            continue;
        // A key missing from the encoding gives an undefined value, whose type matches no real
        // one, so the loss is caught in holds(). Unlike at the top level, unknown keys inside
        // nested objects are compared too.
        if (!holds(it.value(), encoded.value(it.key()), depth + 1))
            return false;
    }
    return true;
}

bool holds(const QJsonValue& original, const QJsonValue& encoded, int depth)
{
    if (depth > maxSettingsDepth)
        return false;
    if (original.isNull())
        return true;
    if (original.type() != encoded.type())
        return false;
    switch (original.type()) {
    case QJsonValue::Object:
        return holdsObject(original.toObject(), encoded.toObject(), depth);
    case QJsonValue::Array: {
        const QJsonArray wanted = original.toArray();
        const QJsonArray present = encoded.toArray();
        for (qsizetype index = 0; index < wanted.size(); ++index) {
            // Lists come back in their order as a rule: the entry at the same
            // place is tried first, so a long list costs one pass.
            const QJsonValue entry = wanted.at(index);
            if (index < present.size() && holds(entry, present.at(index), depth + 1))
                continue;
            // The search covers the whole list because a dropped entry shifts those after it: with
            // [A, X, C] against [A, C], C is found at index 1, while X matches nothing and fails
            // the check. Matches are not used up, so two equal entries may both match one.
            if (!std::ranges::any_of(
                    present, [&](const QJsonValue& candidate) { return holds(entry, candidate, depth + 1); }))
                return false;
        }
        return true;
    }
    case QJsonValue::String:
        // "ab-1" matches "AB-1", but a text that differs only in case is accepted for every
        // string, not just for ids.
        return original.toString().compare(encoded.toString(), Qt::CaseInsensitive) == 0;
    default:
        return original == encoded;
    }
}

} // namespace

bool holdsEveryValue(const QJsonObject& original, const QJsonObject& encoded)
{
    for (auto it = original.constBegin(); it != original.constEnd(); ++it) {
        if (!PaperSettings::isSettingsKey(it.key()) || it.value().isNull())
            continue;
        if (!holds(it.value(), encoded.value(it.key()), 1))
            return false;
    }
    return true;
}

SettingsReading readSettings(const QByteArray& bytes)
{
    SettingsReading reading;
    const std::expected<QJsonObject, json::ParseError> object = json::parseObject(bytes);
    if (!object)
        return reading;
    std::optional<PaperSettings> settings = PaperSettings::fromJson(*object);
    if (!settings)
        return reading;
    reading.decoded = true;
    // Compared before the settings are moved into the reading, since toJson() needs them whole.
    reading.complete = holdsEveryValue(*object, settings->toJson());
    reading.settings = std::move(*settings);
    return reading;
}

} // namespace lumivarka::package

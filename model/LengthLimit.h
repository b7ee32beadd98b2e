#pragma once

// A length target the length counts measure a text against: "at most 250 words".

#include "model/LengthUnit.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

namespace lumivarka {

struct LengthLimit {
    qint64 value = 0;
    LengthUnit unit = LengthUnit::words;

    friend bool operator==(const LengthLimit&, const LengthLimit&) = default;

    // Strict: "value" (an integer) and "unit" ("words" or "characters") are
    // both required, else nothing.
    static std::optional<LengthLimit> fromJson(const QJsonValue& source);
    QJsonObject toJson() const;
};

inline size_t qHash(const LengthLimit& limit, size_t seed = 0) noexcept
{
    return qHashMulti(seed, limit.value, static_cast<int>(limit.unit));
}

} // namespace lumivarka

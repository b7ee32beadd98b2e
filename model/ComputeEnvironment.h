#pragma once

// The runtimes a paper was written against: the Python and R versions it pins
// and, per language, a lock text listing every installed package with its
// exact version. Each value travels with the date it was last set or cleared,
// so that two copies edited on different machines merge pair by pair; a value
// never moves without its date. A new record has all eight fields absent.

#include "platform/Date.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace lumivarka {

struct ComputeEnvironment {
    std::optional<QString> pythonVersion;
    std::optional<Date> pythonVersionAt;
    std::optional<QString> rVersion;
    std::optional<Date> rVersionAt;
    std::optional<QString> pythonLock;
    std::optional<Date> pythonLockAt;
    std::optional<QString> rLock;
    std::optional<Date> rLockAt;

    bool operator==(const ComputeEnvironment&) const = default;

    // This record is the local copy. For each (value, date) pair the other
    // copy's pair replaces the local one, absent value included, only when its
    // date is strictly later; an absent date counts as 1970-01-01T00:00:00Z, so
    // an undated value never replaces a dated one and equal dates keep the
    // local pair.
    ComputeEnvironment merged(const ComputeEnvironment& other) const;

    // Each key on its own: a missing, null or mistyped member leaves its field
    // absent. Only a value that is not an object fails.
    static std::optional<ComputeEnvironment> fromJson(const QJsonValue& source);
    // Absent fields are left out, never written as null.
    QJsonObject toJson() const;
};

} // namespace lumivarka

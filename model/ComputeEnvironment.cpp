#include "model/ComputeEnvironment.h"

#include "platform/Json.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString pythonVersionKey = u"pythonVersion"_s;
const QString pythonVersionAtKey = u"pythonVersionAt"_s;
const QString rVersionKey = u"rVersion"_s;
const QString rVersionAtKey = u"rVersionAt"_s;
const QString pythonLockKey = u"pythonLock"_s;
const QString pythonLockAtKey = u"pythonLockAt"_s;
const QString rLockKey = u"rLock"_s;
const QString rLockAtKey = u"rLockAt"_s;

void takeLaterPair(std::optional<QString>& value, std::optional<Date>& at, const std::optional<QString>& otherValue,
    const std::optional<Date>& otherAt)
{
    if (otherAt.value_or(Date::unixEpoch()) > at.value_or(Date::unixEpoch())) {
        value = otherValue;
        at = otherAt;
    }
}

void writeText(QJsonObject& object, const QString& key, const std::optional<QString>& value)
{
    if (value)
        object.insert(key, *value);
}

void writeDate(QJsonObject& object, const QString& key, const std::optional<Date>& value)
{
    if (value)
        object.insert(key, json::fromDate(*value));
}

} // namespace

ComputeEnvironment ComputeEnvironment::merged(const ComputeEnvironment& other) const
{
    ComputeEnvironment result = *this;
    takeLaterPair(result.pythonVersion, result.pythonVersionAt, other.pythonVersion, other.pythonVersionAt);
    takeLaterPair(result.rVersion, result.rVersionAt, other.rVersion, other.rVersionAt);
    takeLaterPair(result.pythonLock, result.pythonLockAt, other.pythonLock, other.pythonLockAt);
    takeLaterPair(result.rLock, result.rLockAt, other.rLock, other.rLockAt);
    return result;
}

std::optional<ComputeEnvironment> ComputeEnvironment::fromJson(const QJsonValue& source)
{
    if (!source.isObject())
        return std::nullopt;
    const QJsonObject object = source.toObject();
    return ComputeEnvironment{
        .pythonVersion = json::toString(object.value(pythonVersionKey)),
        .pythonVersionAt = json::toDate(object.value(pythonVersionAtKey)),
        .rVersion = json::toString(object.value(rVersionKey)),
        .rVersionAt = json::toDate(object.value(rVersionAtKey)),
        .pythonLock = json::toString(object.value(pythonLockKey)),
        .pythonLockAt = json::toDate(object.value(pythonLockAtKey)),
        .rLock = json::toString(object.value(rLockKey)),
        .rLockAt = json::toDate(object.value(rLockAtKey)),
    };
}

QJsonObject ComputeEnvironment::toJson() const
{
    QJsonObject object;
    writeText(object, pythonVersionKey, pythonVersion);
    writeDate(object, pythonVersionAtKey, pythonVersionAt);
    writeText(object, rVersionKey, rVersion);
    writeDate(object, rVersionAtKey, rVersionAt);
    writeText(object, pythonLockKey, pythonLock);
    writeDate(object, pythonLockAtKey, pythonLockAt);
    writeText(object, rLockKey, rLock);
    writeDate(object, rLockAtKey, rLockAt);
    return object;
}

} // namespace lumivarka

#pragma once

// The JSON forms of values in stored files.
//
// - dates: a number of seconds since 2001-01-01T00:00:00Z, with fraction;
// - UUIDs: canonical upper-case text with hyphens (either case is read);
// - bytes: standard Base64 text;
// - 64-bit integers: written and read exactly, also above 2^53;
// - files: indented, keys sorted.
//
// The readers are strict: a value of the wrong JSON type gives nothing and the
// caller takes its default. Nothing here throws.

#include "platform/Date.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

namespace lumivarka::json {

QJsonValue fromDate(Date date);
std::optional<Date> toDate(const QJsonValue& value);

// Canonical upper-case text of a UUID, "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
QString uuidString(const QUuid& uuid);
// Reads exactly 36 characters, hex digits of either case with hyphens at the
// canonical places; braces, URNs and other forms give nothing.
std::optional<QUuid> parseUuid(QStringView text);
QJsonValue fromUuid(const QUuid& uuid);
std::optional<QUuid> toUuid(const QJsonValue& value);

QJsonValue fromBytes(const QByteArray& bytes);
// Strict Base64: a text with any character outside the alphabet gives nothing.
std::optional<QByteArray> toBytes(const QJsonValue& value);

QJsonValue fromInt64(qint64 value);
// A JSON integer, or a number with no fraction inside the 64-bit range.
std::optional<qint64> toInt64(const QJsonValue& value);
std::optional<double> toDouble(const QJsonValue& value);
std::optional<bool> toBool(const QJsonValue& value);
std::optional<QString> toString(const QJsonValue& value);

// Indented UTF-8 with keys in sorted order, the form of every package member.
QByteArray toIndentedBytes(const QJsonObject& object);
QByteArray toIndentedBytes(const QJsonArray& array);
// Compact UTF-8 with sorted keys, for values kept inside other texts.
QByteArray toCompactBytes(const QJsonObject& object);

struct ParseError {
    QString message;
};
// The bytes as a JSON object; anything else (an array, a scalar, broken JSON) is an error.
std::expected<QJsonObject, ParseError> parseObject(const QByteArray& bytes);
std::expected<QJsonValue, ParseError> parseValue(const QByteArray& bytes);

// Reads a list element by element: an element that `decode` cannot read is
// stepped over; a missing key or a value that is not an array gives an empty list.
// `decode` takes a QJsonValue and returns std::optional<T>.
template <typename T, typename Decode>
QList<T> decodeLossyList(const QJsonObject& object, QStringView key, Decode decode)
{
    QList<T> result;
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return result;
    const QJsonArray array = value.toArray();
    result.reserve(array.size());
    for (const QJsonValue& element : array) {
        if (std::optional<T> decoded = decode(element))
            result.append(std::move(*decoded));
    }
    return result;
}

// Reads a list as a whole: one element that `decode` cannot read fails the list.
template <typename T, typename Decode>
std::optional<QList<T>> decodeStrictList(const QJsonValue& value, Decode decode)
{
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray array = value.toArray();
    QList<T> result;
    result.reserve(array.size());
    for (const QJsonValue& element : array) {
        std::optional<T> decoded = decode(element);
        if (!decoded)
            return std::nullopt;
        result.append(std::move(*decoded));
    }
    return result;
}

template <typename T, typename Encode>
QJsonArray encodeList(const QList<T>& list, Encode encode)
{
    QJsonArray array;
    for (const T& element : list)
        array.append(encode(element));
    return array;
}

} // namespace lumivarka::json

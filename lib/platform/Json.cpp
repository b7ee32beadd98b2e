/*
 * Converts single values to and from their JSON form, and reads and writes whole JSON texts. The
 * readers of single values test the JSON type first and answer nullopt on a mismatch, so a caller
 * can tell a wrong or absent value from a zero or an empty one. The two parsers return a
 * ParseError with a text instead. No state is kept between calls.
 */
#include "platform/Json.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

namespace lumivarka::json {

QJsonValue fromDate(Date date)
{
    // JSON has no NaN or infinity: Qt writes such a date as null, which toDate() then refuses.
    return date.secondsSinceReferenceDate();
}

std::optional<Date> toDate(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    return Date::fromSecondsSinceReferenceDate(value.toDouble());
}

// Tombstone maps and link maps are keyed by this text, so merges format every
// id; the ASCII upper-casing of the bytes spares the Unicode case mapping.
QString uuidString(const QUuid& uuid)
{
    return QString::fromLatin1(uuid.toByteArray(QUuid::WithoutBraces).toUpper());
}

std::optional<QUuid> parseUuid(QStringView text)
{
    // QUuid::fromString() also takes other forms, such as one in braces. The length and the loop
    // admit only 36 characters with hyphens at 8, 13, 18 and 23 and hex digits of either case
    // elsewhere.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphenPlace) {
            if (c != u'-')
                return std::nullopt;
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'))) {
            return std::nullopt;
        }
    }
    const QUuid uuid = QUuid::fromString(text);
    // fromString() answers a failure with the null UUID, so a null result counts only when the
    // text really spells it.
    if (uuid.isNull() && text != u"00000000-0000-0000-0000-000000000000")
        return std::nullopt;
    return uuid;
}

QJsonValue fromUuid(const QUuid& uuid)
{
    return uuidString(uuid);
}

std::optional<QUuid> toUuid(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return parseUuid(value.toString());
}

QJsonValue fromBytes(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<QByteArray> toBytes(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    const QByteArray text = value.toString().toLatin1();
    // Padding is required: "TQ==" has 4 characters and gives the byte "M", while "TQ" has 2 and is
    // refused. An empty string passes and gives empty bytes.
    if (text.size() % 4 != 0)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

QJsonValue fromInt64(qint64 value)
{
    return QJsonValue(value);
}

std::optional<qint64> toInt64(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    // Integers without fraction or exponent are held exactly.
    const QVariant variant = value.toVariant();
    // The integer is taken directly because a double would round large ones: 9007199254740993,
    // which is 2^53 + 1, would come back as 9007199254740992.
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double number = value.toDouble();
    constexpr double limit = 9223372036854775808.0; // 2^63
    // Guards the cast below, which is undefined outside the range of qint64. The upper test is >=
    // because 2^63 is one more than the greatest qint64, while -2^63 still fits. So 1e3 gives
    // 1000, and 2.5 or 1e19 gives nullopt.
    if (!std::isfinite(number) || std::trunc(number) != number || number < -limit || number >= limit)
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<double> toDouble(const QJsonValue& value)
{
    // Integers pass this test too, so 3 gives 3.0.
    if (!value.isDouble())
        return std::nullopt;
    return value.toDouble();
}

std::optional<bool> toBool(const QJsonValue& value)
{
    // Nothing is converted to a flag: 1 and "true" both give nullopt.
    if (!value.isBool())
        return std::nullopt;
    return value.toBool();
}

std::optional<QString> toString(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return value.toString();
}

// QJsonObject keeps its keys sorted, so the document writer emits them in order.
QByteArray toIndentedBytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

QByteArray toIndentedBytes(const QJsonArray& array)
{
    // The elements keep their order; only the keys of objects inside them come out sorted.
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

QByteArray toCompactBytes(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::expected<QJsonValue, ParseError> parseValue(const QByteArray& bytes)
{
    // QJsonDocument reads only arrays and objects at the top; wrap to read scalars too.
    QJsonParseError error{};
    const QByteArray wrapped = QByteArray("[") + bytes + QByteArray("]");
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    // The brackets let some texts that are not one value through the parser: "1,2" becomes an
    // array of 2 and empty bytes an array of 0. Both parse without an error, so the size is tested
    // and the second message is used.
    if (error.error != QJsonParseError::NoError || !document.isArray() || document.array().size() != 1)
        return std::unexpected(ParseError{
            error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("not one JSON value")});
    return document.array().at(0);
}

std::expected<QJsonObject, ParseError> parseObject(const QByteArray& bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(ParseError{error.errorString()});
    // A text such as "[1]" parses well but is refused here; empty bytes have already failed above.
    if (!document.isObject())
        return std::unexpected(ParseError{QStringLiteral("the JSON value is not an object")});
    return document.object();
}

} // namespace lumivarka::json

/*
 * Reads one member of a loosely typed JSON object as a text, a list, integers or a date, and
 * answers an unexpected shape with an empty result. The readers build on each other: cslDate first
 * asks cslObject and cslIntegerArrays for the structured form, then falls back to cslString and
 * parses the start of its text as the year. No state is kept between calls, so their order is
 * free. Unusable elements are skipped by cslString and cslIntegerArrays, whereas cslStrings and
 * cslObjects give up the whole list.
 */
#include "model/CSLValues.h"

#include "platform/Numbers.h"
#include "platform/Unicode.h"

#include <QJsonArray>
#include <QVariant>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

// ASCII digits with an optional leading sign, within the signed 64-bit range.
std::optional<qint64> parseDecimalInteger(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Accumulated as a negative number, whose range reaches the minimum.
    qint64 value = 0;
    constexpr qint64 minimum = std::numeric_limits<qint64>::min();
    for (const QChar unit : text) {
        if (unit < u'0' || unit > u'9')
            return std::nullopt;
        const int digit = unit.unicode() - u'0';
        // The division cuts toward zero, which for these negative numbers gives the smallest value
        // that can still take the digit. The limit ends in 808: with 922337203685477580 already
        // read, a final 8 passes and a final 9 is refused before the multiplication can overflow.
        if (value < (minimum + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (negative)
        return value;
    // The minimum has no positive counterpart, so negating it would overflow.
    if (value == minimum)
        return std::nullopt;
    return -value;
}

// A JSON integer exactly; another number cut toward zero; true as 1.
std::optional<qint64> integerOfNumber(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool() ? 1 : 0;
    if (!value.isDouble())
        return std::nullopt;
    // Integers are taken from the variant because a double cannot hold every integer beyond 2^53.
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return variant.toLongLong();
    const double truncated = std::trunc(value.toDouble());
    // The range is checked before the cast, since casting a double that does not fit is undefined.
    // The lower bound itself fits in 64 bits, the upper one does not, hence "<" and ">=".
    constexpr double limit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(truncated) || truncated < -limit || truncated >= limit)
        return std::nullopt;
    return static_cast<qint64>(truncated);
}

QString textOfNumber(const QJsonValue& value)
{
    if (value.isBool())
        return value.toBool() ? u"1"_s : u"0"_s;
    const QVariant variant = value.toVariant();
    if (variant.typeId() == QMetaType::LongLong)
        return QString::number(variant.toLongLong());
    return numbers::formatShortest(value.toDouble());
}

std::optional<QString> nonBlankTrimmed(const QString& text)
{
    const QStringView trimmed = unicode::trimmedWhitespaceAndNewlines(text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed.toString();
}

} // namespace

std::optional<QString> cslString(QStringView key, const QJsonObject& object)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return nonBlankTrimmed(value.toString());
    if (value.isArray()) {
        // Blank texts and non-texts are passed over: ["", 5, " Title "] gives "Title". A number
        // counts when it is the value itself, not when it is an element.
        for (const QJsonValue element : value.toArray()) {
            if (!element.isString())
                continue;
            if (std::optional<QString> text = nonBlankTrimmed(element.toString()))
                return text;
        }
        return std::nullopt;
    }
    if (value.isDouble() || value.isBool())
        return textOfNumber(value);
    return std::nullopt;
}

QStringList cslStrings(QStringView key, const QJsonObject& object)
{
    const QJsonValue value = object.value(key);
    if (value.isString())
        return {value.toString()};
    if (!value.isArray())
        return {};
    QStringList texts;
    for (const QJsonValue element : value.toArray()) {
        if (!element.isString())
            return {};
        texts.append(element.toString());
    }
    return texts;
}

std::optional<MetadataJSON> cslObject(QStringView key, const QJsonObject& object)
{
    const QJsonValue value = object.value(key);
    if (!value.isObject())
        return std::nullopt;
    return MetadataJSON{value.toObject()};
}

QList<MetadataJSON> cslObjects(QStringView key, const QJsonObject& object)
{
    const QJsonValue value = object.value(key);
    if (value.isObject())
        return {MetadataJSON{value.toObject()}};
    if (!value.isArray())
        return {};
    QList<MetadataJSON> objects;
    for (const QJsonValue element : value.toArray()) {
        if (!element.isObject())
            return {};
        objects.append(MetadataJSON{element.toObject()});
    }
    return objects;
}

std::optional<QList<QList<qint64>>> cslIntegerArrays(QStringView key, const QJsonObject& object)
{
    const QJsonValue value = object.value(key);
    if (!value.isArray())
        return std::nullopt;
    const QJsonArray outer = value.toArray();
    QList<QList<qint64>> lists;
    lists.reserve(outer.size());
    for (const QJsonValue inner : outer) {
        if (!inner.isArray())
            return std::nullopt;
        QList<qint64> integers;
        for (const QJsonValue element : inner.toArray()) {
            std::optional<qint64> integer;
            if (element.isString())
                integer = parseDecimalInteger(unicode::trimmedSpacesAndTabs(element.toString()));
            else
                integer = integerOfNumber(element);
            if (integer)
                integers.append(*integer);
        }
        // An inner list left empty is still appended, so the outer positions stay those of the
        // record and the first list remains the first date.
        lists.append(integers);
    }
    return lists;
}

std::optional<CSLDate> cslDate(QStringView key, const QJsonObject& object)
{
    if (const std::optional<MetadataJSON> date = cslObject(key, object)) {
        const std::optional<QList<QList<qint64>>> parts = cslIntegerArrays(u"date-parts", date->raw);
        // An object whose first date has no readable part falls through to cslString, which gives
        // nothing for an object.
        if (parts && !parts->isEmpty() && !parts->first().isEmpty()) {
            const QList<qint64>& first = parts->first();
            // [[2021, 3, 7]] gives "2021-03-07" and [[987]] gives "0987"; parts after the third
            // are ignored.
            QStringList pieces{QString::asprintf("%04lld", static_cast<long long>(first[0]))};
            for (qsizetype i = 1; i < std::min<qsizetype>(first.size(), 3); ++i)
                pieces.append(QString::asprintf("%02lld", static_cast<long long>(first[i])));
            return CSLDate{.year = first[0], .text = pieces.join(u'-')};
        }
    }
    const std::optional<QString> text = cslString(key, object);
    if (!text)
        return std::nullopt;
    // Four characters as a reader counts them, not UTF-16 units.
    const QList<qsizetype> boundaries = unicode::graphemeBoundaries(*text);
    // Entry 4 is taken as the end of the fourth character, and a shorter text uses the last entry.
    // "2021 Spring" gives the year 2021 and keeps its whole text, while "Spring 2021" is cut to
    // "Spri" and gives nothing.
    const qsizetype prefixEnd = boundaries[std::min<qsizetype>(4, boundaries.size() - 1)];
    const std::optional<qint64> year = parseDecimalInteger(QStringView(*text).first(prefixEnd));
    if (!year)
        return std::nullopt;
    return CSLDate{.year = *year, .text = *text};
}

} // namespace lumivarka

/*
 * Writes a display specification as text, reads it back and applies it to a captured value.
 * Writing picks the shortest form that will do: nothing, a bare format code or JSON; reading tells
 * the last two apart by the opening brace. Applying it formats the whole value first and falls
 * back on that text when the fields it needs are not there.
 */
#include "model/ValueDisplay.h"

#include "platform/Json.h"
#include "platform/Unicode.h"

using namespace Qt::StringLiterals;

namespace lumivarka {

namespace {

const QString modeKey = u"mode"_s;
const QString fieldKey = u"field"_s;
const QString labelKey = u"label"_s;
const QString joinKey = u"join"_s;
const QString labelsKey = u"labels"_s;
const QString formatKey = u"fmt"_s;
const QString formatsKey = u"fmts"_s;

// A key of the display's JSON: absent and null read as nothing; a value of
// another type than the key's fails the whole display.
template <typename T>
struct Optional {
    // When this is set, `value` stays empty; an empty `value` without it means the key was absent
    // or null.
    bool failed = false;
    std::optional<T> value;
};

Optional<QString> readString(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        return {.failed = true};
    return {.value = value.toString()};
}

Optional<QMap<QString, QString>> readStringMap(const QJsonObject& object, const QString& key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isObject())
        return {.failed = true};
    QMap<QString, QString> map;
    const QJsonObject entries = value.toObject();
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        // A null entry fails the map as well, unlike a null in place of the whole map, which reads
        // as absent.
        if (!it.value().isString())
            return {.failed = true};
        map.insert(it.key(), it.value().toString());
    }
    return {.value = std::move(map)};
}

// A display of the whole value in a number format. Made in place in the
// result: moving a display whose optional texts are empty makes GCC 12 at -O2
// with the sanitizers warn of an uninitialised read that cannot happen.
std::optional<ValueDisplay> scalarDisplay(const ValueFormat& format)
{
    std::optional<ValueDisplay> display(std::in_place);
    display->format = format;
    return display;
}

} // namespace

std::optional<QString> ValueDisplay::serialized() const
{
    // Labels or formats force the JSON form even in scalar mode, and that form then carries any
    // field and label too.
    if (mode == Mode::scalar && labels.isEmpty() && formats.isEmpty()) {
        if (!format)
            return std::nullopt;
        return format->code();
    }
    // The mode is written even when it is scalar, because fromSerialized() refuses JSON without
    // it.
    QJsonObject object{{modeKey, rawValue(mode)}};
    if (field)
        object.insert(fieldKey, *field);
    if (label)
        object.insert(labelKey, *label);
    // The reader puts the default back when the key is absent. An empty join differs from the
    // default, so it is written and survives the round trip.
    if (join != defaultJoin())
        object.insert(joinKey, join);
    if (!labels.isEmpty()) {
        QJsonObject labelObject;
        for (auto it = labels.begin(); it != labels.end(); ++it)
            labelObject.insert(it.key(), it.value());
        object.insert(labelsKey, labelObject);
    }
    if (format)
        object.insert(formatKey, format->code());
    if (!formats.isEmpty()) {
        QJsonObject formatObject;
        for (auto it = formats.begin(); it != formats.end(); ++it)
            formatObject.insert(it.key(), it.value().code());
        object.insert(formatsKey, formatObject);
    }
    return QString::fromUtf8(json::toCompactBytes(object));
}

std::optional<ValueDisplay> ValueDisplay::fromSerialized(QStringView text)
{
    const QStringView trimmed = unicode::trimmedSpacesAndTabs(text);
    // A text with an opening brace is not tried as a format code, so JSON that fails to parse
    // gives nothing.
    if (!trimmed.startsWith(u'{')) {
        const std::optional<ValueFormat> format = ValueFormat::fromCode(trimmed);
        if (!format)
            return std::nullopt;
        return scalarDisplay(*format);
    }

    const std::expected<QJsonObject, json::ParseError> parsed = json::parseObject(trimmed.toUtf8());
    if (!parsed)
        return std::nullopt;
    const QJsonObject& object = *parsed;
    const Optional<QString> mode = readString(object, modeKey);
    const Optional<QString> field = readString(object, fieldKey);
    const Optional<QString> label = readString(object, labelKey);
    const Optional<QString> join = readString(object, joinKey);
    const Optional<QMap<QString, QString>> labels = readStringMap(object, labelsKey);
    const Optional<QString> formatCode = readString(object, formatKey);
    const Optional<QMap<QString, QString>> formatCodes = readStringMap(object, formatsKey);
    // An absent or null key does not count as failed, so the required mode needs its own test for
    // a value.
    if (mode.failed || field.failed || label.failed || join.failed || labels.failed || formatCode.failed
        || formatCodes.failed || !mode.value)
        return std::nullopt;
    const std::optional<Mode> decodedMode = enumFromRawValue<Mode>(*mode.value);
    if (!decodedMode)
        return std::nullopt;

    ValueDisplay display;
    display.mode = *decodedMode;
    display.field = field.value;
    display.label = label.value;
    display.join = join.value.value_or(defaultJoin());
    display.labels = labels.value.value_or(QMap<QString, QString>());
    if (formatCode.value)
        display.format = ValueFormat::fromCode(*formatCode.value);
    if (formatCodes.value) {
        for (auto it = formatCodes.value->begin(); it != formatCodes.value->end(); ++it) {
            // A field whose code is dropped here has no entry in `formats`, so fieldFormat() gives
            // it the display's general format, if there is one.
            if (const std::optional<ValueFormat> format = ValueFormat::fromCode(it.value()))
                display.formats.insert(it.key(), *format);
        }
    }
    return display;
}

namespace {

QString formatted(const QString& value, const std::optional<ValueFormat>& format)
{
    return format ? format->format(value) : value;
}

// The field's own format wins over the display's; with neither, formatted() leaves the text
// unchanged.
std::optional<ValueFormat> fieldFormat(const ValueDisplay& display, const QString& name)
{
    const auto found = display.formats.constFind(name);
    if (found != display.formats.constEnd())
        return *found;
    return display.format;
}

} // namespace

QString applyValueDisplay(const ValueDisplay& display, const QString& rawValue, const QList<ComputeValueField>& fields)
{
    // Worked out before the switch because each mode can end in it: scalar directly, the other two
    // when there is no field to show.
    const QString scalar = formatted(rawValue, display.format);
    switch (display.mode) {
    case ValueDisplay::Mode::scalar:
        return scalar;
    case ValueDisplay::Mode::field: {
        if (!display.field || fields.isEmpty())
            return scalar;
        // The first field of that name is shown, should the list hold several.
        for (const ComputeValueField& field : fields) {
            if (field.name != *display.field)
                continue;
            const QString value = formatted(field.value, fieldFormat(display, field.name));
            // An empty label counts as none, which avoids a leading space. The label "Mean" and
            // the value "3.14" give "Mean 3.14".
            if (display.label && !display.label->isEmpty())
                return *display.label + u' ' + value;
            return value;
        }
        return scalar;
    }
    case ValueDisplay::Mode::all: {
        if (fields.isEmpty())
            return scalar;
        QStringList parts;
        for (const ComputeValueField& field : fields) {
            // A label that is present but empty hides the field's name, while a missing one lets
            // the name stand in. With the fields mean=1.5, sd=0.2 and n=12, the labels "mean" ->
            // "M" and "sd" -> "", no formats and the default join, the result is "M 1.5, 0.2, n
            // 12".
            const auto labelled = display.labels.constFind(field.name);
            const QString label = labelled != display.labels.constEnd() ? *labelled : field.name;
            const QString value = formatted(field.value, fieldFormat(display, field.name));
            parts.append(label.isEmpty() ? value : label + u' ' + value);
        }
        return parts.join(display.join);
    }
    }
    // Each case above returns, so this is reached only by a mode value outside the three
    // enumerators.
    return scalar;
}

} // namespace lumivarka

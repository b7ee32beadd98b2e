#pragma once

// Enumerations stored by their raw text.
//
// Most of the paper's enumerations are written to JSON as a fixed text per case
// (usually the case name) and read back only from exactly that text. Each such
// enumeration specialises EnumInfo with a table of its cases in declaration
// order; the functions below then give the raw text, the reverse lookup, the list
// of all cases and the JSON form, so no enumeration writes its own switch.
//
//   enum class DesignScheme { light, dark, automatic };
//   template <> struct EnumInfo<DesignScheme> {
//       static constexpr std::array table{
//           EnumCase{DesignScheme::light, u"light"}, ...};
//   };

#include <QJsonValue>
#include <QString>
#include <QStringView>

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace lumivarka {

template <typename E>
struct EnumCase {
    E value;
    std::u16string_view raw;
};

template <typename E>
struct EnumInfo;

template <typename E>
concept RawEnum = requires
{
    EnumInfo<E>::table;
};

// All cases in declaration order.
template <RawEnum E>
constexpr auto allCases()
{
    constexpr auto& table = EnumInfo<E>::table;
    std::array<E, table.size()> cases{};
    for (std::size_t i = 0; i < table.size(); ++i)
        cases[i] = table[i].value;
    return cases;
}

template <RawEnum E>
constexpr std::u16string_view rawText(E value)
{
    for (const auto& entry : EnumInfo<E>::table) {
        if (entry.value == value)
            return entry.raw;
    }
    return {};
}

template <RawEnum E>
QString rawValue(E value)
{
    const std::u16string_view raw = rawText(value);
    return QString(reinterpret_cast<const QChar*>(raw.data()), static_cast<qsizetype>(raw.size()));
}

// The case whose raw text is exactly `raw` (case-sensitive), else nothing.
template <RawEnum E>
std::optional<E> enumFromRawValue(QStringView raw)
{
    for (const auto& entry : EnumInfo<E>::table) {
        if (QStringView(entry.raw.data(), static_cast<qsizetype>(entry.raw.size())) == raw)
            return entry.value;
    }
    return std::nullopt;
}

// Position of a case in declaration order.
template <RawEnum E>
constexpr std::size_t caseIndex(E value)
{
    const auto& table = EnumInfo<E>::table;
    const auto* it = std::find_if(table.begin(), table.end(), [&](const auto& entry) { return entry.value == value; });
    return static_cast<std::size_t>(it - table.begin());
}

template <RawEnum E>
QJsonValue enumToJson(E value)
{
    return rawValue(value);
}

// Reads a raw-text enumeration value; anything but a text naming a case fails.
template <RawEnum E>
std::optional<E> enumFromJson(const QJsonValue& value)
{
    if (!value.isString())
        return std::nullopt;
    return enumFromRawValue<E>(value.toString());
}

} // namespace lumivarka

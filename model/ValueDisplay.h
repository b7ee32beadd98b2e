#pragma once

// How a captured value of a live value is shown: the whole value, one field
// of a record value, or every field, with labels and number formats.
//
// A default-constructed display is the default every live value without a
// display spec gets: scalar, no field, no label, join ", ", no labels, no
// format, no formats.
//
// Text form (what follows " ::" in the manuscript's inline code span): a bare
// format code such as ".2f" when the display is scalar with nothing but a
// format, otherwise compact JSON with sorted keys:
//   {"field":"mean","fmt":".2f","label":"Mean","mode":"field"}
// with the keys "mode" (required), "field", "label", "join" (absent for
// ", "), "labels" (field -> label), "fmt" and "fmts" (field -> format code).

#include "model/ComputeValueField.h"
#include "model/ValueFormat.h"
#include "platform/RawEnum.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

struct ValueDisplay {
    enum class Mode { scalar, field, all };

    Mode mode = Mode::scalar;
    std::optional<QString> field; // shown in field mode
    std::optional<QString> label; // put before the value in field mode
    QString join = defaultJoin(); // between fields in all mode
    QMap<QString, QString> labels; // field name -> display name, all mode
    std::optional<ValueFormat> format; // the value's, and any field's without its own
    QMap<QString, ValueFormat> formats; // field name -> format

    bool operator==(const ValueDisplay&) const = default;

    static QString defaultJoin() { return QStringLiteral(", "); }

    // The text form, or nothing when the display needs none: a scalar display
    // without labels, formats and format (its field, label and join are never
    // written).
    std::optional<QString> serialized() const;

    // Reads a text form, trimmed of spaces and tabs. JSON that does not decode
    // (a key of the wrong type, no "mode", a mode other than the three) gives
    // nothing; format codes that are not valid are dropped, the display kept.
    // A text that is not JSON must be a format code, giving the default
    // display with that format.
    static std::optional<ValueDisplay> fromSerialized(QStringView text);
};

// The display applied in full (the exporters' rule, and the start of a value
// pill's text): scalar mode formats the raw value; field mode shows the named
// field (with its label), falling back to the scalar rule; all mode joins every
// field as "label value".
QString applyValueDisplay(const ValueDisplay& display, const QString& rawValue, const QList<ComputeValueField>& fields);

template <>
struct EnumInfo<ValueDisplay::Mode> {
    static constexpr std::array table{
        EnumCase{ValueDisplay::Mode::scalar, u"scalar"},
        EnumCase{ValueDisplay::Mode::field, u"field"},
        EnumCase{ValueDisplay::Mode::all, u"all"},
    };
};

} // namespace lumivarka

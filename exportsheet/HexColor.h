#pragma once

// Colours and their "#RRGGBB" texts, as the accent rows and the design tiles
// read and write them. Pure functions; any thread.

#include <QColor>
#include <QString>

#include <optional>

namespace lumivarka::hexColor {

// White space and line breaks trimmed, one "#" dropped, then exactly six
// hexadecimal digits: an opaque sRGB colour. No short form, no opacity pair.
std::optional<QColor> colorFromHex(QStringView text);

// "#" and six upper-case hexadecimal digits, components rounded half away
// from zero, opacity dropped; none for an invalid colour.
std::optional<QString> hexString(const QColor& color);

} // namespace lumivarka::hexColor

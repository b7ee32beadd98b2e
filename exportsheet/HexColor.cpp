/*
 * Converts between six-digit hex text and opaque colours, giving nullopt for input it cannot use.
 */
#include "exportsheet/HexColor.h"

#include <cmath>

using namespace Qt::StringLiterals;

namespace lumivarka::hexColor {

std::optional<QColor> colorFromHex(QStringView text)
{
    QStringView digits = text.trimmed();
    if (digits.startsWith(u'#'))
        digits = digits.mid(1);
    if (digits.size() != 6)
        return std::nullopt;
    // Checked by hand because toUInt() would also accept a sign, as in "+12345".
    for (const QChar c : digits) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    }
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // For "#FF9500" the shifts give 255, 149 and 0, each divided by 255.
    return QColor::fromRgbF(
        ((value >> 16) & 0xFF) / 255.0F, ((value >> 8) & 0xFF) / 255.0F, (value & 0xFF) / 255.0F, 1.0F);
}

std::optional<QString> hexString(const QColor& color)
{
    if (!color.isValid())
        return std::nullopt;
    const QColor rgb = color.toRgb();
    if (!rgb.isValid())
        return std::nullopt;
    // Rounds, so that 149 / 255 comes back as 149, or "95"; the clamp keeps each part at two
    // digits. Alpha is not written.
    auto component = [](float value) { return static_cast<int>(std::round(std::clamp(value, 0.0F, 1.0F) * 255.0F)); };
    return QString::asprintf("#%02X%02X%02X", component(rgb.redF()), component(rgb.greenF()), component(rgb.blueF()));
}

} // namespace lumivarka::hexColor

/*
 * Derives three colours from one hex colour for a light or a dark page: the accent itself, a
 * strong variant and a tint close to the page. The text is parsed once, the variants are computed
 * on doubles, and rounding to bytes happens only when the hex text is written, so no rounding
 * error is carried from step to step.
 */
#include "model/AccentColors.h"

#include "model/PrintInk.h"

#include <algorithm>
#include <cmath>

namespace lumivarka {

namespace {

// Written as the expressions the stored palettes were made with; 1 - 0.18 is
// 0.8200000000000001 as a double, which decides some channels that sit on a half.
constexpr double lightStrongFactor = 1 - 0.18;
constexpr double strongTowardsWhite = 0.18;
constexpr double tintShare = 0.12;
// The rest of the mix beside tintShare, already multiplied by white, which is 1. The dark page
// constants below hold the same share of their page colour.
constexpr double pageShare = 0.88;
constexpr double darkPageRed = 23.0 / 255.0 * 0.88;
constexpr double darkPageGreen = 25.0 / 255.0 * 0.88;
constexpr double darkPageBlue = 28.0 / 255.0 * 0.88;

struct Channels {
    double red;
    double green;
    double blue;
};

// Nearest integer, halves away from zero, clamped to a byte.
int channelByte(double value)
{
    // Clamping comes before the cast, so "%02X" gets a value that fits two digits.
    return static_cast<int>(std::clamp(std::round(value * 255.0), 0.0, 255.0));
}

QString hexText(const Channels& channels)
{
    return QString::asprintf(
        "#%02X%02X%02X", channelByte(channels.red), channelByte(channels.green), channelByte(channels.blue));
}

Channels strongVariant(const PrintInk& ink, bool dark)
{
    if (dark) {
        // Closes 18 percent of the distance to white: 0.5 becomes 0.59, and 1 stays 1.
        const auto towardsWhite = [](double c) { return (1 - c) * strongTowardsWhite + c; };
        return {towardsWhite(ink.red), towardsWhite(ink.green), towardsWhite(ink.blue)};
    }
    return {ink.red * lightStrongFactor, ink.green * lightStrongFactor, ink.blue * lightStrongFactor};
}

Channels tintVariant(const PrintInk& ink, bool dark)
{
    if (dark) {
        return {ink.red * tintShare + darkPageRed, ink.green * tintShare + darkPageGreen,
            ink.blue * tintShare + darkPageBlue};
    }
    // Black on a light page gives 0.88 in each channel, which is 224.4 and so byte 224.
    return {ink.red * tintShare + pageShare, ink.green * tintShare + pageShare, ink.blue * tintShare + pageShare};
}

} // namespace

std::optional<AccentColors> accentVariants(QStringView hex, bool dark)
{
    const std::optional<PrintInk> ink = PrintInk::fromHex(hex);
    if (!ink)
        return std::nullopt;
    // The accent takes the same way through hexText, so it comes back as "#" and six upper-case
    // digits.
    return AccentColors{
        .accent = hexText({ink->red, ink->green, ink->blue}),
        .strong = hexText(strongVariant(*ink, dark)),
        .tint = hexText(tintVariant(*ink, dark)),
    };
}

} // namespace lumivarka

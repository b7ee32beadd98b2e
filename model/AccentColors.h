#pragma once

// The three colours every exported design derives from one accent colour.
//
// The arithmetic is fixed to the last bit: each export (PDF, HTML, Word,
// Quarto) must print the same hexadecimal texts for the same settings, so the
// factors below are exact double expressions, not tunable constants.

#include <QString>
#include <QStringView>

#include <optional>

namespace lumivarka {

struct AccentColors {
    // Each a "#" and six upper-case hexadecimal digits.
    QString accent; // the colour itself
    QString strong; // a stronger variant, written as the designs' second accent
    QString tint; // a soft background tint: 12 % of the colour over the page

    friend bool operator==(const AccentColors&, const AccentColors&) = default;
};

// The palette of a colour text for a light (`dark` false) or dark design.
// Light designs darken the strong variant by 18 % and lay the tint over white;
// dark designs move the strong variant 18 % towards white and lay the tint over
// the dark page (23, 25, 28). Nothing when the text is no colour (see
// PrintInk::fromHex); callers then leave accent-dependent output out.
std::optional<AccentColors> accentVariants(QStringView hex, bool dark);

} // namespace lumivarka

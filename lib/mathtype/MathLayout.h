#pragma once
// Lays a parsed formula out by the rules TeX uses for math (atoms and their
// spacing, the four styles with cramping, fractions, radicals, scripts and
// limits, delimiters), taking every dimension from the font's MATH table.
// The result is a flat list of glyphs and rules in points, relative to the
// left end of the baseline with y pointing down.

#include "mathtype/MathError.h"
#include "mathtype/MathNode.h"

#include <QRgb>

#include <expected>
#include <optional>
#include <vector>

namespace lumivarka::mathtype {

class MathFont;

struct LayoutItem {
    // Line: a straight stroke from (x, y) to (x + width, y + size), as cancel marks draw.
    enum class Kind : uint8_t { Glyph, Rule, Line };
    Kind kind = Kind::Glyph;
    bool hasColor = false; // false: drawn in the colour the caller draws with
    uint32_t glyph = 0;
    float x = 0;
    float y = 0; // Glyph: baseline; Rule: top edge
    float size = 0; // Glyph: font size in points; Rule: height
    float width = 0; // Rule and Line only
    float thickness = 0; // Line only
    QRgb color = 0;
};

struct MathBox {
    double width = 0;
    double ascent = 0;
    double descent = 0;
    std::vector<LayoutItem> items;
};

std::expected<MathBox, MathError> layoutMath(
    const Node& root, const MathFont& font, double pointSize, MathLevel level, std::optional<QRgb> color);

} // namespace lumivarka::mathtype

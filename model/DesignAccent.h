#pragma once

// The accent colour that tints a paper's exported designs. Stored as its case name.
//
// Each accent has one fixed colour for light designs and a lighter one for dark
// designs; the palettes derive from these through accentVariants().

#include "model/AccentColors.h"
#include "platform/RawEnum.h"

#include <QString>

namespace lumivarka {

enum class DesignAccent { graphite, navy, teal, amber, plum, forest };

template <>
struct EnumInfo<DesignAccent> {
    static constexpr std::array table{
        EnumCase{DesignAccent::graphite, u"graphite"},
        EnumCase{DesignAccent::navy, u"navy"},
        EnumCase{DesignAccent::teal, u"teal"},
        EnumCase{DesignAccent::amber, u"amber"},
        EnumCase{DesignAccent::plum, u"plum"},
        EnumCase{DesignAccent::forest, u"forest"},
    };
};

// The fixed colour texts, "#2A5C8A" for navy in light designs.
QString lightHex(DesignAccent accent);
QString darkHex(DesignAccent accent);

// The palette of a light design, from lightHex().
AccentColors colors(DesignAccent accent);
// The palette of a dark design, from darkHex().
AccentColors darkColors(DesignAccent accent);

} // namespace lumivarka

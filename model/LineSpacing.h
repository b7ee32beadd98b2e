#pragma once

// The line spacing of a paper's text. Stored as its raw text: "single",
// "onePointTwo", "oneAndHalf", "double".

#include "platform/RawEnum.h"

#include <QString>

namespace lumivarka {

enum class LineSpacing { single, onePointTwo, oneAndHalf, doubled };

// What one spacing means on the page and on screen, for every place that sets
// text; one table, so the editor, the PDF and Word set the same lines, and
// the HTML pages and the Quarto styles the same screen lines.
struct LineSpacingMeasures {
    double multiple; // of the font's line height: the editor, PDF and Word
    const char16_t* standardPageCSS; // unitless CSS line height, standard HTML page
    const char16_t* articleCSS; // article HTML pages and Quarto's HTML styles
    double typstLeading; // em between lines in Quarto's Typst output
};

constexpr LineSpacingMeasures lineSpacingMeasures(LineSpacing spacing)
{
    switch (spacing) {
    case LineSpacing::single:
        return {1.0, u"1.5", u"1.6", 0.65};
    case LineSpacing::onePointTwo:
        return {1.2, u"1.6", u"1.66", 0.89};
    case LineSpacing::oneAndHalf:
        return {1.5, u"1.75", u"1.75", 1.25};
    case LineSpacing::doubled:
        return {2.0, u"2.0", u"1.9", 1.85};
    }
    return {1.2, u"1.6", u"1.66", 0.89};
}

template <>
struct EnumInfo<LineSpacing> {
    static constexpr std::array table{
        EnumCase{LineSpacing::single, u"single"},
        EnumCase{LineSpacing::onePointTwo, u"onePointTwo"},
        EnumCase{LineSpacing::oneAndHalf, u"oneAndHalf"},
        EnumCase{LineSpacing::doubled, u"double"},
    };
};

} // namespace lumivarka

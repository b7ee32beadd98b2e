#pragma once

// The line spacing of a paper's text. Stored as its raw text: "single",
// "onePointTwo", "oneAndHalf", "double".

#include "platform/RawEnum.h"

namespace lumivarka {

enum class LineSpacing { single, onePointTwo, oneAndHalf, doubled };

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

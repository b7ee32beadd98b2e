#pragma once

// The paper size a paper is laid out on. Stored as its case name.

#include "platform/RawEnum.h"

namespace lumivarka {

enum class PaperSize { a4, usLetter };

template <>
struct EnumInfo<PaperSize> {
    static constexpr std::array table{
        EnumCase{PaperSize::a4, u"a4"},
        EnumCase{PaperSize::usLetter, u"usLetter"},
    };
};

} // namespace lumivarka

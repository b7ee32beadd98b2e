#pragma once

// The paper size a paper is laid out on. Stored as its case name.

#include "platform/RawEnum.h"

namespace lumivarka {

enum class VederAize { a4, usLetter };

template <>
struct EnumInfo<VederAize> {
    static constexpr std::array table{
        EnumCase{VederAize::a4, u"a4"},
        EnumCase{VederAize::usLetter, u"usLetter"},
    };
};

} // namespace lumivarka

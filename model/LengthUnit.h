#pragma once

// What a length limit counts. Stored as its case name.

#include "platform/RawEnum.h"

namespace lumivarka {

enum class LengthUnit { words, characters };

template <>
struct EnumInfo<LengthUnit> {
    static constexpr std::array table{
        EnumCase{LengthUnit::words, u"words"},
        EnumCase{LengthUnit::characters, u"characters"},
    };
};

} // namespace lumivarka

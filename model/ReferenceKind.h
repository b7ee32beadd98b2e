#pragma once

// The numbered elements a cross-reference can point at.

#include "platform/RawEnum.h"

namespace lumivarka {

enum class ReferenceKind { figure, equation, table };

template <>
struct EnumInfo<ReferenceKind> {
    static constexpr std::array table{
        EnumCase{ReferenceKind::figure, u"figure"},
        EnumCase{ReferenceKind::equation, u"equation"},
        EnumCase{ReferenceKind::table, u"table"},
    };
};

} // namespace lumivarka

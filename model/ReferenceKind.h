#pragma once

// The numbered elements a cross-reference can point at. The raw values are
// also the prefixes of the element ids ("fig1", "eq2", "tbl3").

#include "platform/RawEnum.h"

namespace lumivarka {

enum class ReferenceKind { figure, equation, table };

template <>
struct EnumInfo<ReferenceKind> {
    static constexpr std::array table{
        EnumCase{ReferenceKind::figure, u"fig"},
        EnumCase{ReferenceKind::equation, u"eq"},
        EnumCase{ReferenceKind::table, u"tbl"},
    };
};

} // namespace lumivarka

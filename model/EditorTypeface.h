#pragma once

// The typeface family the editor sets a paper's text in. Stored as its case name.

#include "platform/RawEnum.h"

namespace lumivarka {

enum class EditorTypeface { sans, serif };

template <>
struct EnumInfo<EditorTypeface> {
    static constexpr std::array table{
        EnumCase{EditorTypeface::sans, u"sans"},
        EnumCase{EditorTypeface::serif, u"serif"},
    };
};

} // namespace lumivarka

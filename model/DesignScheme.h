#pragma once

// Whether an exported design is drawn light, dark or following the reader's
// system. Stored as its case name; the automatic case is stored as "auto".

#include "platform/RawEnum.h"

namespace lumivarka {

enum class DesignScheme { light, dark, automatic };

template <>
struct EnumInfo<DesignScheme> {
    static constexpr std::array table{
        EnumCase{DesignScheme::light, u"light"},
        EnumCase{DesignScheme::dark, u"dark"},
        EnumCase{DesignScheme::automatic, u"auto"},
    };
};

} // namespace lumivarka

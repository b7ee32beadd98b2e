#pragma once

// How cross-references name their targets: in full ("Figure 2"), abbreviated
// ("Fig. 2"), or as the paper's citation style prefers. Stored as its raw text:
// "auto", "full", "short".

#include "platform/RawEnum.h"

namespace lumivarka {

enum class CrossReferenceStyle { automatic, full, shortForm };

template <>
struct EnumInfo<CrossReferenceStyle> {
    static constexpr std::array table{
        EnumCase{CrossReferenceStyle::automatic, u"auto"},
        EnumCase{CrossReferenceStyle::full, u"full"},
        EnumCase{CrossReferenceStyle::shortForm, u"short"},
    };
};

} // namespace lumivarka

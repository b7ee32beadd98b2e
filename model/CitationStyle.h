#pragma once

// The citation style a paper's bibliography and citations follow. Besides the
// reference formatting it decides how numbered elements are presented
// (elementPresentation()). Stored as its case name.

#include "model/ElementPresentation.h"
#include "platform/RawEnum.h"

namespace lumivarka {

enum class CitationStyle { ama, apa, chicago, harvard, mla, vancouver };

template <>
struct EnumInfo<CitationStyle> {
    static constexpr std::array table{
        EnumCase{CitationStyle::ama, u"ama"},
        EnumCase{CitationStyle::apa, u"apa"},
        EnumCase{CitationStyle::chicago, u"chicago"},
        EnumCase{CitationStyle::harvard, u"harvard"},
        EnumCase{CitationStyle::mla, u"mla"},
        EnumCase{CitationStyle::vancouver, u"vancouver"},
    };
};

// The caption layouts, in-text abbreviation and supplement prefix that go with
// the style: APA stacks italic captions above figures and tables, MLA
// abbreviates kind names in running text, AMA numbers supplements without a
// prefix.
ElementPresentation elementPresentation(CitationStyle style);

} // namespace lumivarka

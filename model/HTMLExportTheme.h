#pragma once

// The page designs of the single-file HTML export. Stored as its case name.

#include "platform/RawEnum.h"

namespace lumivarka {

enum class HTMLExportTheme { standard, paper, journal, feature, margin };

template <>
struct EnumInfo<HTMLExportTheme> {
    static constexpr std::array table{
        EnumCase{HTMLExportTheme::standard, u"standard"},
        EnumCase{HTMLExportTheme::paper, u"paper"},
        EnumCase{HTMLExportTheme::journal, u"journal"},
        EnumCase{HTMLExportTheme::feature, u"feature"},
        EnumCase{HTMLExportTheme::margin, u"margin"},
    };
};

} // namespace lumivarka

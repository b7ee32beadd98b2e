#pragma once

// The page design a paper chooses for its PDF; the Word and Quarto exports and
// the editor read the same parameters (PDFStyleParameters). Stored as its case name.

#include "platform/RawEnum.h"

namespace lumivarka {

enum class PDFStyle { manuscript, journal, report, book, margin };

template <>
struct EnumInfo<PDFStyle> {
    static constexpr std::array table{
        EnumCase{PDFStyle::manuscript, u"manuscript"},
        EnumCase{PDFStyle::journal, u"journal"},
        EnumCase{PDFStyle::report, u"report"},
        EnumCase{PDFStyle::book, u"book"},
        EnumCase{PDFStyle::margin, u"margin"},
    };
};

} // namespace lumivarka

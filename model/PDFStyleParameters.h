#pragma once

// The fixed typesetting parameters of each PDF style. Only the values live
// here; how the layout engine applies each spacing is the PDF export's concern.
// Lengths are in points.

#include "model/PDFStyle.h"
#include "model/PrintInk.h"

#include <QString>

#include <array>
#include <optional>

namespace lumivarka {

struct QuoteParameters {
    double leftIndent = 0;
    double rightIndent = 0;
    std::optional<PrintInk> rule; // colour of the quote's rule; none draws no rule

    friend bool operator==(const QuoteParameters&, const QuoteParameters&) = default;
};

struct PDFStyleParameters {
    QString serifFace;
    QString sansFace;
    bool headingsLeanSans = false; // headings are set in the sans face
    // The style's own heading colour. A paper's accent takes precedence where it has one.
    std::optional<PrintInk> headingInk;
    std::array<double, 6> headingPointSizes{}; // heading levels 1 to 6
    double bodyParagraphSpacing = 0;
    double headingSpacingScale = 1; // factor on the spacing around headings
    QuoteParameters quote;
    int columns = 1;
    double columnGutter = 0;
    double marginWidth = 0; // width of the margin column; 0 means none
    double marginGutter = 0; // between the text and the margin column

    static PDFStyleParameters forStyle(PDFStyle style);
};

} // namespace lumivarka

/*
 * Works out how wide a figure is drawn: a fixed width for Word, the theme's width for HTML, and
 * otherwise one text column of the PDF design, reckoned in points and turned into millimetres on
 * return.
 */
#include "compute/figures/HostFigureDocumentStyle.h"

#include "model/PDFStyleParameters.h"

#include <algorithm>
#include <cmath>

namespace lumivarka {

namespace {

constexpr double millimetresPerPoint = 0.35277777777777775;
constexpr double widestColumnPoints = 440;

double roundedToTenth(double value)
{
    return std::round(value * 10) / 10;
}

// CSS pixels of the theme's content column times 25.4.
double htmlContentPixelMillimetres(HTMLExportTheme theme)
{
    switch (theme) {
    case HTMLExportTheme::paper:
        return 17068.8;
    case HTMLExportTheme::journal:
        return 17475.2;
    case HTMLExportTheme::feature:
        return 14630.4;
    case HTMLExportTheme::margin:
        return 15443.199999999999;
    case HTMLExportTheme::standard:
        break;
    }
    return 18653.76;
}

} // namespace

double HostFigureDocumentStyle::figureWidthMM(HostFigureOutput output) const
{
    switch (output) {
    case HostFigureOutput::html:
        // With 96 CSS pixels to the inch, the paper theme gives 17068.8 / 96 = 177.8 mm.
        return roundedToTenth(htmlContentPixelMillimetres(htmlTheme) / 96);
    case HostFigureOutput::docx:
        return widestColumnPoints * millimetresPerPoint;
    case HostFigureOutput::screen:
    case HostFigureOutput::pdf:
        break;
    }
    const PDFStyleParameters design = PDFStyleParameters::forStyle(pdfStyle);
    const double textBlock = paperSize == PaperSize::usLetter ? 612.0 - 144 : 595.2 - 144;
    // Keeps the division below from meeting zero columns.
    const int columns = std::max(design.columns, 1);
    const double column
        = (textBlock - design.marginWidth - design.marginGutter - (columns - 1) * design.columnGutter) / columns;
    // On US Letter without margins, one column has 468 pt and is cut to 440; two columns with a 20
    // pt gutter have (468 - 20) / 2 = 224 pt, about 79 mm.
    return std::min(column, widestColumnPoints) * millimetresPerPoint;
}

} // namespace lumivarka

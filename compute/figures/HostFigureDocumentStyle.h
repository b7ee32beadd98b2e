#pragma once

// The five settings of a paper that decide how wide its figures are drawn and
// in which typeface and colour scheme.

#include "compute/figures/HostFigureOutput.h"
#include "model/DesignScheme.h"
#include "model/EditorTypeface.h"
#include "model/HTMLExportTheme.h"
#include "model/PDFStyle.h"
#include "model/PaperSize.h"

namespace lumivarka {

struct HostFigureDocumentStyle {
    PaperSize paperSize = PaperSize::a4;
    PDFStyle pdfStyle = PDFStyle::manuscript;
    HTMLExportTheme htmlTheme = HTMLExportTheme::standard;
    EditorTypeface typeface = EditorTypeface::sans;
    DesignScheme htmlScheme = DesignScheme::automatic;

    bool operator==(const HostFigureDocumentStyle&) const = default;

    // Millimetres, unrounded: one text column of the PDF design for the
    // screen and PDF (at most 440 pt), the HTML theme's content width for
    // HTML (to 0.1 mm), and 440 pt for Word.
    double figureWidthMM(HostFigureOutput output) const;
};

} // namespace lumivarka

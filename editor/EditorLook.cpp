/*
 * Builds a new PaperTheme on each call; of the PDF style only its quote parameters reach the
 * theme, not the style itself.
 */
#include "editor/EditorLook.h"

#include "model/PDFStyleParameters.h"
#include "theme/PaperTheme.h"

namespace lumivarka {

PaperTheme EditorLook::theme() const
{
    PaperTheme result(typeface, lineSpacing, labels);
    result.abstractLengthLimit = abstractLengthLimit;
    result.showsLengthCounts = showsLengthCounts;
    result.quoteParameters = PDFStyleParameters::forStyle(pdfStyle).quote;
    return result;
}

} // namespace lumivarka

/*
 * Turns PDF bytes into PNG bytes in memory by drawing page 1 and encoding the image, and gives
 * nothing as soon as one step fails.
 */
#include "pdfpage/PdfFigurePNG.h"

#include "pdfpage/FirstPdfPage.h"

#include <QBuffer>
#include <QImage>

namespace lumivarka {

std::optional<PdfFigurePNG> pdfFigurePNG(const QByteArray& pdf)
{
    // Turns other formats away before a PDF document is loaded.
    if (!pdf.startsWith("%PDF"))
        return std::nullopt;
    const std::expected<FirstPdfPage, PdfPageError> page = renderFirstPdfPage(pdf, 2.0, maximumPdfFigureSide);
    if (!page)
        return std::nullopt;
    const QImage& image = page->image;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        return std::nullopt;
    return PdfFigurePNG{png, page->pointSize};
}

} // namespace lumivarka

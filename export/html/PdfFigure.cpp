/*
 * Opens PDF bytes from memory, renders the first page at a bounded size and encodes it as PNG,
 * giving up with nothing as soon as one of these steps fails.
 */
#include "export/html/PdfFigure.h"

#include <QBuffer>
#include <QImage>
#include <QPdfDocument>

#include <algorithm>
#include <cmath>

namespace lumivarka::HTMLExporter {

std::optional<QByteArray> pdfFigurePNG(const QByteArray& pdf)
{
    if (!pdf.startsWith("%PDF"))
        return std::nullopt;
    QByteArray copy = pdf;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return std::nullopt;
    const QSizeF points = document.pagePointSize(0);
    // Written as negated comparisons so that a NaN size is refused as well.
    if (!(points.width() > 0) || !(points.height() > 0))
        return std::nullopt;
    // A page of 595 by 842 points keeps the factor 2; one 6000 points long gets 0.5.
    const double scale = std::min(2.0, maximumPdfFigureSide / std::max(points.width(), points.height()));
    // A very thin page could round to zero pixels, so each side is at least one.
    const QSize pixels(
        std::max(1, int(std::lround(points.width() * scale))), std::max(1, int(std::lround(points.height() * scale))));
    const QImage image = document.render(0, pixels);
    if (image.isNull())
        return std::nullopt;
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    if (!image.save(&out, "PNG"))
        return std::nullopt;
    return png;
}

} // namespace lumivarka::HTMLExporter

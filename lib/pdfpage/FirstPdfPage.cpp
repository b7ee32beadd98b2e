/*
 * Loads PDF bytes held in memory, takes the size of page 1 in points, has a callback turn that
 * into pixels and draws the page at that size. The overload with a density and a maximum side only
 * wraps the bound arithmetic in such a callback, so both share one path. A step that fails returns
 * an error before the next one runs.
 */
#include "pdfpage/FirstPdfPage.h"

#include <QBuffer>
#include <QByteArray>
#include <QPdfDocument>

#include <algorithm>
#include <cmath>

namespace lumivarka {

QSize boundedPdfPagePixels(QSizeF points, double pixelsPerPoint, int maximumSide)
{
    // Written as !(x > 0) so that a NaN side is refused too.
    if (!(points.width() > 0) || !(points.height() > 0))
        return {};
    const double scale = std::min(pixelsPerPoint, maximumSide / std::max(points.width(), points.height()));
    // A 3000 × 0.01 page at 2 pixels a point, bounded to 1000, gets scale 1/3; its short side
    // rounds to 0 and is raised to 1.
    return {
        std::max(1, int(std::lround(points.width() * scale))), std::max(1, int(std::lround(points.height() * scale)))};
}

std::expected<FirstPdfPage, PdfPageError> renderFirstPdfPage(
    const QByteArray& pdf, const std::function<QSize(QSizeF points)>& pixelsFor)
{
    // QBuffer wants an array it could write to; the copy shares the bytes.
    QByteArray bytes = pdf;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // Declared after the buffer it reads from, so it is destroyed first.
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1)
        return std::unexpected(PdfPageError::unreadable);
    const QSizeF points = document.pagePointSize(0);
    if (!(points.width() > 0) || !(points.height() > 0))
        return std::unexpected(PdfPageError::emptyPage);
    const QSize pixels = pixelsFor(points);
    if (pixels.width() <= 0 || pixels.height() <= 0)
        return std::unexpected(PdfPageError::emptyPage);
    QImage image = document.render(0, pixels);
    if (image.isNull())
        return std::unexpected(PdfPageError::renderFailed);
    return FirstPdfPage{std::move(image), points};
}

std::expected<FirstPdfPage, PdfPageError> renderFirstPdfPage(
    const QByteArray& pdf, double pixelsPerPoint, int maximumSide)
{
    return renderFirstPdfPage(
        pdf, [=](QSizeF points) { return boundedPdfPagePixels(points, pixelsPerPoint, maximumSide); });
}

} // namespace lumivarka

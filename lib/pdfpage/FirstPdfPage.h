#pragma once

// Page 1 of a PDF drawn into an image. Logos, figures in the editor and
// figures in the HTML export all show a PDF by its first page; they differ
// only in the pixel size they ask for.

#include <QImage>
#include <QSize>
#include <QSizeF>

#include <expected>
#include <functional>

class QByteArray;

namespace lumivarka {

enum class PdfPageError {
    // The bytes do not load as a PDF, or it has no page.
    unreadable,
    // Page 1 has no area, or the size asked for has no pixels.
    emptyPage,
    // The page loaded but did not draw.
    renderFailed,
};

struct FirstPdfPage {
    QImage image;
    QSizeF pointSize; // the page's own size, whatever the image's pixels
};

// `pixelsPerPoint` pixels a point, scaled down so that neither side passes
// `maximumSide` (a bound whatever page size the file claims); each side at
// least one pixel. An empty size for a page without area.
QSize boundedPdfPagePixels(QSizeF points, double pixelsPerPoint, int maximumSide);

// Page 1 of `pdf`, drawn at the pixel size `pixelsFor` gives for its size in
// points.
std::expected<FirstPdfPage, PdfPageError> renderFirstPdfPage(
    const QByteArray& pdf, const std::function<QSize(QSizeF points)>& pixelsFor);

// Page 1 at boundedPdfPagePixels().
std::expected<FirstPdfPage, PdfPageError> renderFirstPdfPage(
    const QByteArray& pdf, double pixelsPerPoint, int maximumSide);

} // namespace lumivarka

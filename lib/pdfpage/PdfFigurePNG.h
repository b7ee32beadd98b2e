#pragma once

// A figure stored as PDF, for a reader that shows no PDF (a browser's img
// element, a word processor's picture): a PNG of its first page. The HTML and
// Word exports both show a PDF figure this way.

#include <QByteArray>
#include <QSizeF>

#include <optional>

namespace lumivarka {

// The longest side of a converted figure, in pixels: enough for a sharp
// figure on a high-density screen, bounded whatever page size the file claims.
inline constexpr int maximumPdfFigureSide = 3000;

struct PdfFigurePNG {
    QByteArray png;
    QSizeF pointSize; // the page's own size, however many pixels the PNG has
};

// Page 1 at two pixels per point (scaled down to fit the bound); nothing when
// the bytes are no readable PDF or the page is empty.
std::optional<PdfFigurePNG> pdfFigurePNG(const QByteArray& pdf);

} // namespace lumivarka

#pragma once

// Browsers do not show PDF in an img element, so the HTML export turns a PDF
// figure into a PNG of its first page.

#include <QByteArray>

#include <optional>

namespace lumivarka::HTMLExporter {

// The longest side of a converted figure, in pixels: enough for a sharp
// figure on a high-density screen, bounded whatever page size the file claims.
inline constexpr int maximumPdfFigureSide = 3000;

// Page 1 at two pixels per point (scaled down to fit the bound), as PNG;
// nothing when the bytes are no readable PDF or the page is empty.
std::optional<QByteArray> pdfFigurePNG(const QByteArray& pdf);

} // namespace lumivarka::HTMLExporter

#pragma once

// A paper's thumbnail: its first page as a white sheet with a soft drop
// shadow and a faint frame, fitted into the requested size less a margin of
// 6 % of the shorter side (at least one pixel) on every side, proportions
// kept. The page is the first page of the rendered preview PDF, or, where
// the package has no current one, the text preview laid out on a sheet of
// A4 proportions.

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <expected>
#include <optional>

class QFile;

namespace lumivarka::quicklook {

struct ThumbnailGeometry {
    double margin = 0;
    QRectF page; // where the sheet is drawn, inside the context
    QSizeF context; // the thumbnail's whole size
};

// Where a page of `pageSize` goes in a thumbnail of at most `maximum`; none
// when either size is not positive. Sizes so small that the margin would eat
// the page get no margin rather than a non-positive scale.
std::optional<ThumbnailGeometry> thumbnailGeometry(QSizeF maximum, QSizeF pageSize);

enum class ThumbnailFailure {
    missingPreview, // no PDF, or no first page
    damagedPreview, // a first page without area
};

// Whether the open `file` is a whole PDF with at least one page: its header
// at the start, its end-of-file mark at the end (a cut-off copy has none)
// and a document Qt Pdf can open. Reads from the file's start; leaves its
// position there.
bool isWholePdf(QFile& file);

// The thumbnail of the PDF's first page, at most `size` × `size` pixels.
std::expected<QImage, ThumbnailFailure> pdfThumbnail(const QString& pdfPath, int size);

// The thumbnail of an HTML page laid out on an A4 sheet, at most `size` ×
// `size` pixels.
QImage htmlThumbnail(const QString& html, int size);

// The sheet, its shadow and frame with `page` drawn into it (`page` already
// has the size of geometry.page).
QImage composeThumbnail(const QImage& page, const ThumbnailGeometry& geometry);

} // namespace lumivarka::quicklook

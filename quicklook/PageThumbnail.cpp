/*
 * Draws thumbnails that show a page as a white sheet with a soft shadow. pdfThumbnail() renders
 * the first page of a PDF and htmlThumbnail() lays out HTML on an A4 sheet; both get their
 * measurements from thumbnailGeometry() and pass the page image to composeThumbnail(), which adds
 * shadow and border. isWholePdf() stands apart and tells whether an open file is a complete,
 * loadable PDF.
 */
#include "quicklook/PageThumbnail.h"

#include "quicklook/PackageFiles.h"

#include <QFile>
#include <QPainter>
#include <QPdfDocument>
#include <QRegularExpression>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace lumivarka::quicklook {

namespace {

// A4 in points: the sheet the text preview is laid out on.
constexpr QSizeF textSheet(595, 842);
// In the same points as textSheet, so it shrinks along with the sheet.
constexpr double textSheetMargin = 48;

// Three box blurs of the alpha channel approximate a Gaussian of the given
// radius; enough for a shadow a few pixels wide.
void blurAlpha(QImage& image, int radius)
{
    // A radius of 0 leaves the image as it is.
    if (radius < 1)
        return;
    const int width = image.width();
    const int height = image.height();
    std::vector<int> line;
    for (int pass = 0; pass < 3; ++pass) {
        for (int horizontal = 0; horizontal < 2; ++horizontal) {
            const int lines = horizontal ? height : width;
            const int length = horizontal ? width : height;
            // Each row or column is copied here first, so that the sums use the old values while
            // the pixels are overwritten.
            line.assign(size_t(length), 0);
            for (int l = 0; l < lines; ++l) {
                auto pixel = [&](int i) -> QRgb& {
                    const int x = horizontal ? i : l;
                    const int y = horizontal ? l : i;
                    return reinterpret_cast<QRgb*>(image.scanLine(y))[x];
                };
                for (int i = 0; i < length; ++i)
                    line[size_t(i)] = qAlpha(pixel(i));
                int sum = 0;
                // The sum covers 2 * radius + 1 values around the first pixel; places beyond an
                // edge repeat the edge value.
                for (int i = -radius; i <= radius; ++i)
                    sum += line[size_t(std::clamp(i, 0, length - 1))];
                for (int i = 0; i < length; ++i) {
                    const int alpha = sum / (2 * radius + 1);
                    // Writes black whatever the colour was, so this suits shadows only.
                    pixel(i) = qPremultiply(qRgba(0, 0, 0, alpha));
                    sum += line[size_t(std::min(i + radius + 1, length - 1))];
                    sum -= line[size_t(std::max(i - radius, 0))];
                }
            }
        }
    }
}

// Rounds up, but takes off a tiny amount first so that a rounding error just above 100 does not
// give 101. The minimum of 1 keeps the image from being empty.
QSize pixelSize(QSizeF size)
{
    return QSize(std::max(1, int(std::ceil(size.width() - 1e-6))), std::max(1, int(std::ceil(size.height() - 1e-6))));
}

} // namespace

// Fits the page with its margins into `maximum`, keeping its proportions. An A4 page in 256 x 256
// gets a margin of 15.36 and a scale of 225.28 / 842, so the sheet is about 159.2 x 225.3 and the
// context 189.9 x 256.
std::optional<ThumbnailGeometry> thumbnailGeometry(QSizeF maximum, QSizeF pageSize)
{
    // Written as a negated test so that NaN sizes are refused too.
    if (!(maximum.width() > 0 && maximum.height() > 0 && pageSize.width() > 0 && pageSize.height() > 0))
        return std::nullopt;
    const double shorter = std::min(maximum.width(), maximum.height());
    double margin = std::max(0.06 * shorter, 1.0);
    // At a shorter side of 2 or less, the minimum margin of 1 on both sides would leave no room
    // for the page.
    if (shorter - 2 * margin <= 0)
        margin = 0;
    const double scale = std::min(
        (maximum.height() - 2 * margin) / pageSize.height(), (maximum.width() - 2 * margin) / pageSize.width());
    const double width = pageSize.width() * scale;
    const double height = pageSize.height() * scale;
    return ThumbnailGeometry{
        margin, QRectF(margin, margin, width, height), QSizeF(width + 2 * margin, height + 2 * margin)};
}

QImage composeThumbnail(const QImage& page, const ThumbnailGeometry& geometry)
{
    QImage thumbnail(pixelSize(geometry.context), QImage::Format_ARGB32_Premultiplied);
    thumbnail.fill(Qt::transparent);
    const double m = geometry.margin;

    // The shadow falls a quarter margin below the sheet, blurred over 0.7 margins.
    QImage shadow(thumbnail.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the blur would spread them.
    shadow.fill(Qt::transparent);
    {
        // The block ends this painter before blurAlpha() writes to the pixels directly.
        QPainter painter(&shadow);
        painter.fillRect(geometry.page.translated(0, 0.25 * m), QColor(0, 0, 0, 64));
    }
    // A margin of 15.36 gives 5.376, so radius 5; margins below about 1.4 give 0 and a sharp
    // shadow.
    blurAlpha(shadow, int(std::lround(0.7 * m / 2)));

    QPainter painter(&thumbnail);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(0, 0, shadow);
    // Covers the shadow under the sheet and shows white wherever the page image is transparent.
    painter.fillRect(geometry.page, Qt::white);
    painter.drawImage(geometry.page, page);
    painter.setPen(QPen(QColor(0, 0, 0, 31), 1));
    painter.setBrush(Qt::NoBrush);
    // The pen is one pixel wide and centred on its path, so half a pixel inward keeps the border
    // within the sheet.
    painter.drawRect(geometry.page.adjusted(0.5, 0.5, -0.5, -0.5));
    painter.end();
    return thumbnail;
}

bool isWholePdf(QFile& file)
{
    // The header may follow some bytes of other data; the end-of-file mark
    // some line ends and padding.
    constexpr qint64 window = 1024;
    if (!file.seek(0))
        return false;
    const QByteArray head = file.read(window);
    const qint64 size = file.size();
    // A file shorter than the window is read from its start, so head and tail then overlap.
    if (!file.seek(std::max<qint64>(0, size - window)))
        return false;
    const QByteArray tail = file.read(window);
    const bool marked = head.contains("%PDF-") && tail.contains("%%EOF") && tail.contains("startxref");
    // The seek comes first in the condition, so the file is back at its start even when a mark is
    // missing.
    if (!file.seek(0) || !marked)
        return false;
    QPdfDocument document;
    // Loads through the descriptor's path, so the file parsed is the one already open. This
    // costlier step runs only once the marks are found.
    return document.load(openFilePath(file)) == QPdfDocument::Error::None && document.pageCount() >= 1;
}

// A PDF that does not load or has no pages counts as missing; one whose first page has no usable
// size or does not render counts as damaged.
std::expected<QImage, ThumbnailFailure> pdfThumbnail(const QString& pdfPath, int size)
{
    QPdfDocument document;
    if (document.load(pdfPath) != QPdfDocument::Error::None || document.pageCount() < 1)
        return std::unexpected(ThumbnailFailure::missingPreview);
    const QSizeF pageSize = document.pagePointSize(0);
    const std::optional<ThumbnailGeometry> geometry = thumbnailGeometry(QSizeF(size, size), pageSize);
    if (!geometry)
        return std::unexpected(ThumbnailFailure::damagedPreview);
    // Rendered at its final size in whole pixels, so composing it needs hardly any scaling.
    QImage page = document.render(0, pixelSize(geometry->page.size()));
    if (page.isNull())
        return std::unexpected(ThumbnailFailure::damagedPreview);
    return composeThumbnail(page, *geometry);
}

QImage htmlThumbnail(const QString& html, int size)
{
    const std::optional<ThumbnailGeometry> geometry = thumbnailGeometry(QSizeF(size, size), textSheet);
    // A size of zero or less gives a null image.
    if (!geometry)
        return {};
    const QSize pagePixels = pixelSize(geometry->page.size());
    QImage page(pagePixels, QImage::Format_ARGB32_Premultiplied);
    page.fill(Qt::white);

    // The page's own style sheet is written for browsers (system colours,
    // colour mixing) that the text layout here does not know; a sheet of its
    // own keeps the same sizes on a white page.
    static const QRegularExpression pageStyle(u"<style>[\\s\\S]*?</style>"_s);
    QString plainPage = html;
    plainPage.remove(pageStyle);
    QTextDocument text;
    text.setDocumentMargin(textSheetMargin);
    // Must be set before setHtml(), since it applies only to HTML set afterwards.
    text.setDefaultStyleSheet(u"body { font-size: 15px; color: black; }"
                              u"h1 { font-size: 26px; } h2 { font-size: 20px; } h3, h4 { font-size: 16px; }"
                              u"pre { font-size: 12px; background-color: #f0f0f0; }"
                              u".note { font-size: 12px; color: gray; }"_s);
    text.setHtml(plainPage);
    // Wraps the lines at the sheet's width in points; the painter's scale then shrinks the
    // finished layout.
    text.setTextWidth(textSheet.width());
    QPainter painter(&page);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Each axis has its own factor because the pixel size was rounded up: at size 256 the page is
    // 160 x 226 pixels, or about 0.2689 across and 0.2684 down.
    painter.scale(pagePixels.width() / textSheet.width(), pagePixels.height() / textSheet.height());
    // The rectangle clips the drawing to one sheet, so longer text is cut off at its foot.
    text.drawContents(&painter, QRectF(QPointF(0, 0), textSheet));
    painter.end();
    return composeThumbnail(page, *geometry);
}

} // namespace lumivarka::quicklook

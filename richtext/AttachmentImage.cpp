/*
 * Turns a picture, which is a size and a drawing function, into painted output or bytes. drawInto
 * runs the function under a transform, bitmapImage2x runs it on a fresh bitmap, and pngFileWrapper
 * encodes that bitmap. A picture without an area or a function yields nothing at each of these
 * steps.
 */
#include "richtext/AttachmentImage.h"

#include <QBuffer>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;

namespace lumivarka {

AttachmentImage AttachmentImage::fromImage(const QImage& image, QSizeF size)
{
    return AttachmentImage{
        size, [image, size](QPainter& painter) { painter.drawImage(QRectF(QPointF(0, 0), size), image); }};
}

void AttachmentImage::drawInto(QPainter& painter, const QRectF& target) const
{
    if (isNull())
        return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / size.width(), target.height() / size.height());
    draw(painter);
    painter.restore();
}

QImage AttachmentImage::bitmapImage2x() const
{
    if (isNull())
        return {};
    // Rounded up so that a fractional edge is kept: 10.3 by 4 points gives 21 by 8 pixels.
    const QSize pixels(static_cast<int>(std::ceil(2 * size.width())), static_cast<int>(std::ceil(2 * size.height())));
    QImage bitmap(pixels, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return {};
    bitmap.fill(Qt::transparent);
    // Set before the painter opens, as the painter takes the ratio over then; the picture can go
    // on drawing in points.
    bitmap.setDevicePixelRatio(2);
    QPainter painter(&bitmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.save();
    draw(painter);
    painter.restore();
    return bitmap;
}

std::optional<FileWrapper> pngFileWrapper(const AttachmentImage& image)
{
    const QImage bitmap = image.bitmapImage2x();
    if (bitmap.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!bitmap.save(&buffer, "PNG"))
        return std::nullopt;
    return FileWrapper{u"chip.png"_s, bytes};
}

} // namespace lumivarka

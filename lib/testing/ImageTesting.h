#pragma once

// Picture files made on the spot, for tests that need the bytes of an image:
// one colour over the whole area, so only the size, the format and the
// recorded resolution tell two apart. Header only; it needs Qt6::Gui, which
// every test that draws or reads pictures links already.

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSize>

#include <optional>

namespace lumivarka::testing {

// Dots per metre of a picture at 72 dots per inch: a point per pixel.
inline constexpr int pointPerPixel = 2835;

// `pixels` of `colour` encoded as `format` ("PNG", "JPEG", "BMP"). The file
// records `dotsPerMeter` when one is given, Qt's default resolution otherwise.
inline QByteArray imageBytes(
    const char* format, QSize pixels, QColor colour, std::optional<int> dotsPerMeter = std::nullopt)
{
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(colour);
    if (dotsPerMeter) {
        image.setDotsPerMeterX(*dotsPerMeter);
        image.setDotsPerMeterY(*dotsPerMeter);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

inline QByteArray pngBytes(QSize pixels, QColor colour, std::optional<int> dotsPerMeter = std::nullopt)
{
    return imageBytes("PNG", pixels, colour, dotsPerMeter);
}

// `png` without its resolution chunk. Qt writes one into every PNG; a file
// without it records none, which readers take as 72 dots per inch.
inline QByteArray withoutResolution(QByteArray png)
{
    if (const qsizetype type = png.indexOf("pHYs"); type >= 4)
        png.remove(type - 4, 4 + 4 + 9 + 4); // length, type, data, checksum
    return png;
}

// A one-page PDF of `points`, a rectangle of `colour` in its top left quarter.
inline QByteArray pdfBytes(QSizeF points, QColor colour)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(points, QPageSize::Point));
    writer.setPageMargins(QMarginsF());
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRectF(0, 0, points.width() / 2, points.height() / 2), colour);
    painter.end();
    return bytes;
}

} // namespace lumivarka::testing

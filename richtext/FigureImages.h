#pragma once

// Pictures of figures and inline images, decoded from the paper's media.
//
// A decoded picture keeps its physical size: its size in points is its pixel
// size times 72 over the resolution the file records, 72 dots per inch when it
// records none. The resolution is read from the file itself (a PNG's pHYs
// chunk, a JPEG's JFIF density), because the image decoder reports 96 dots per
// inch for a file that records nothing, which cannot be told apart from a file
// that really records 96. Bitmaps are decoded at most 2048 pixels on their
// longer side and keep the point size of the whole picture; a PDF shows its
// first page, drawn at twice its size (at most 4096 pixels on its longer
// side).
//
// Decoded pictures are cached per process under the caller's key and the byte
// count, so reading the text again does not decode a picture again; the cache
// may drop entries at any time.

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace lumivarka {

inline constexpr int maximumFigureBitmapSide = 2048;
inline constexpr int maximumFigurePdfSide = 4096;

// The resolution a picture file records, in dots per inch (horizontal,
// vertical); nothing when it records none or one that is not positive. Reads
// PNG and JPEG; other formats record nothing here.
std::optional<QSizeF> recordedDotsPerInch(const QByteArray& data);

// The file name suffixes (lower case, without the dot) of the kinds of
// picture a figure is made from, as far as this build can draw them: PNG,
// JPEG, GIF, BMP, TIFF, WebP, HEIF, SVG and PDF, in that order.
QStringList figureImageSuffixes();

// The picture of the bytes, or nothing when they are no picture Qt can read
// or have no area.
std::optional<QImage> figureImage(const QByteArray& data);
// figureImage() through the cache, keyed by `key` and the byte count.
std::optional<QImage> cachedFigureImage(const QString& key, const QByteArray& data);
// The size of a decoded picture in points.
QSizeF pointSize(const QImage& image);

// `size` shrunk to fit `box` (never enlarged), each side rounded; empty when a
// side of either is not positive.
QSizeF fittedSize(QSizeF size, QSizeF box);

// The last component of a path ("media/a.png" gives "a.png").
QString lastPathComponent(const QString& path);

} // namespace lumivarka

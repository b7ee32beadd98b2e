#pragma once

// Pictures of figures and inline images, decoded from the paper's media.
//
// A decoded picture keeps its physical size: its size in points is its pixel
// size times 72 over the resolution the file records, 72 dots per inch when it
// records none. Decoded pictures are cached per process under the caller's key
// and the byte count, so reading the text again does not decode a picture
// again; the cache may drop entries at any time.

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <optional>

namespace lumivarka {

// The picture of the bytes, or nothing when they are no picture Qt can read
// or have no area.
std::optional<QImage> figureImage(const QByteArray& data);
// figureImage() through the cache, keyed by `key` and the byte count.
std::optional<QImage> cachedFigureImage(const QString& key, const QByteArray& data);
// The size of a decoded picture in points.
QSizeF pointSize(const QImage& image);

// The last component of a path ("media/a.png" gives "a.png").
QString lastPathComponent(const QString& path);

} // namespace lumivarka

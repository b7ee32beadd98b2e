#pragma once

// Reading a large picture whose format cannot decode scaled. BMP and TIFF
// readers decode every pixel before any scaling, so past the image reader's
// allocation limit they fail however small the wanted size, while the same
// picture as PNG or JPEG is decoded straight at that size. Such a picture is
// decoded whole with the limit raised for this one read, up to a fixed
// ceiling, and scaled at once; these reads are one at a time, so at most one
// such raster is alive. Nothing else in the program changes the limit.
//
// Any thread.

#include <QImage>
#include <QImageReader>
#include <QSize>

namespace lumivarka {

// Pixels past this many megabytes are not decoded at all.
inline constexpr int wholeDecodeCeilingMB = 1024;

// `reader` read at the scaled size set on it, if any; `pixels` is the
// picture's whole size (reader.size()). A null image where it cannot be read.
QImage readImagePastTheLimit(QImageReader& reader, QSize pixels);

} // namespace lumivarka

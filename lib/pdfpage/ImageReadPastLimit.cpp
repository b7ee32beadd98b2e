/*
 * Reads the picture plainly unless its format cannot scale while decoding and its whole raster
 * would pass the allocation limit. In that case the process-wide limit is raised under a lock, the
 * picture is read and the limit is put back.
 */
#include "pdfpage/ImageReadPastLimit.h"

#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>

namespace lumivarka {

QImage readImagePastTheLimit(QImageReader& reader, QSize pixels)
{
    const int limit = QImageReader::allocationLimit();
    if (!pixels.isValid() || pixels.isEmpty() || limit <= 0 || !reader.scaledSize().isValid()
        || reader.supportsOption(QImageIOHandler::ScaledSize))
        return reader.read();
    // Four bytes a pixel: 20000 × 10000 comes to about 763. Starting with 4.0 keeps the product
    // out of int, where it could overflow.
    const double megabytes = 4.0 * pixels.width() * pixels.height() / (1024.0 * 1024.0);
    if (megabytes <= limit)
        return reader.read();
    if (megabytes > wholeDecodeCeilingMB)
        return {};
    static QMutex mutex;
    const QMutexLocker lock(&mutex);
    // Read again under the lock: another read may have raised it meanwhile.
    const int restored = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(std::max(restored, int(std::ceil(megabytes)) + 1));
    QImage image = reader.read();
    QImageReader::setAllocationLimit(restored);
    return image;
}

} // namespace lumivarka

#include "richtext/FigureImages.h"

#include <QBuffer>
#include <QCache>
#include <QImageReader>
#include <QMutex>
#include <QMutexLocker>

namespace lumivarka {

namespace {

// What QImage records when the file names no resolution (96 dots per inch).
constexpr int unrecordedDotsPerMeter = 3780;

double dotsPerInch(int dotsPerMeter)
{
    if (dotsPerMeter <= 0 || dotsPerMeter == unrecordedDotsPerMeter)
        return 72;
    return dotsPerMeter * 0.0254;
}

} // namespace

std::optional<QImage> figureImage(const QByteArray& data)
{
    QByteArray bytes = data;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return std::nullopt;
    return image;
}

std::optional<QImage> cachedFigureImage(const QString& key, const QByteArray& data)
{
    static QMutex mutex;
    static QCache<QString, QImage> cache(256);
    const QString cacheKey = key + u'|' + QString::number(data.size());
    {
        const QMutexLocker lock(&mutex);
        if (const QImage* cached = cache.object(cacheKey))
            return *cached;
    }
    std::optional<QImage> image = figureImage(data);
    if (image) {
        const QMutexLocker lock(&mutex);
        cache.insert(cacheKey, new QImage(*image));
    }
    return image;
}

QSizeF pointSize(const QImage& image)
{
    return QSizeF(image.width() * 72 / dotsPerInch(image.dotsPerMeterX()),
        image.height() * 72 / dotsPerInch(image.dotsPerMeterY()));
}

QString lastPathComponent(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.mid(slash + 1);
}

} // namespace lumivarka

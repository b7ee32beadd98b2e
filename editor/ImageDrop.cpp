#include "editor/ImageDrop.h"

#include <QFile>
#include <QFileInfo>

namespace lumivarka {

using namespace Qt::StringLiterals;

std::optional<DroppedImage> readDroppedImageFile(const QUrl& url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QFileInfo info(url.toLocalFile());
    if (info.exists() && info.size() > maximumDroppedImageBytes)
        return std::nullopt;
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read at most one byte past the limit: a file that grew meanwhile is
    // still refused.
    QByteArray data = file.read(maximumDroppedImageBytes + 1);
    if (data.size() > maximumDroppedImageBytes || file.error() != QFileDevice::NoError)
        return std::nullopt;
    const QString extension = info.suffix().toLower();
    return DroppedImage{std::move(data), extension.isEmpty() ? u"png"_s : extension};
}

} // namespace lumivarka

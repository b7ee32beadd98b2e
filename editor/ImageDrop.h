#pragma once

// Reading an image file dropped on the editor or pasted as a file from the
// clipboard, before it becomes a figure.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace lumivarka {

// An image file dropped on the editor, read.
struct DroppedImage {
    QByteArray data;
    QString fileExtension; // lower case; "png" when the name has none
};

inline constexpr qint64 maximumDroppedImageBytes = 64 * 1024 * 1024;

// A dropped file, when it is a local file of at most 64 MiB (a size that
// cannot be read counts as small enough) that can be read.
std::optional<DroppedImage> readDroppedImageFile(const QUrl& url);

} // namespace lumivarka

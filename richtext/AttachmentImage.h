#pragma once

// The picture of an attachment: a size in points and a function that draws it
// into the rectangle (0, 0, size) of a painter, top-left origin. Pictures are
// drawn afresh whenever the text is drawn, so a picture that reads state (a
// chip's selection) shows its current look. Bitmaps are pictures too.
//
// Main thread: pictures may draw text.

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <functional>
#include <optional>

class QPainter;

namespace lumivarka {

struct AttachmentImage {
    QSizeF size;
    std::function<void(QPainter&)> draw;

    bool isNull() const { return !draw || size.width() <= 0 || size.height() <= 0; }

    // A picture that draws `image` over its whole size.
    static AttachmentImage fromImage(const QImage& image, QSizeF size);

    // Draws the picture scaled into `target`.
    void drawInto(QPainter& painter, const QRectF& target) const;

    // The picture in a bitmap of twice its point size (ARGB, transparent
    // background, device pixel ratio 2), so that it stays sharp on
    // high-resolution screens. A picture with no area gives a null image.
    QImage bitmapImage2x() const;
};

// A file of an archive: the form an attachment takes when styled text leaves
// the application as rich text with attachments.
struct FileWrapper {
    QString preferredFileName;
    QByteArray contents;

    friend bool operator==(const FileWrapper&, const FileWrapper&) = default;
};

// "chip.png": the 2x bitmap as PNG; nothing when the picture has no area or
// PNG encoding fails.
std::optional<FileWrapper> pngFileWrapper(const AttachmentImage& image);

} // namespace lumivarka

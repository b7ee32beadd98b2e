#pragma once

// A figure as print shows it: the picture (scaled to the theme's figure
// width) with its numbered caption above or below, or with the caption in the
// page margin, in one plain picture attachment that carries the figure's
// attributes.

#include "manuscript/FigureSource.h"
#include "richtext/AttachmentImage.h"
#include "richtext/StyledText.h"
#include "theme/PaperTheme.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QTextCharFormat>

#include <optional>

namespace lumivarka {

// The attributes by which the writer and the numbering know a figure, in
// the editor and in print alike: paperImagePath, paperImageAlt,
// paperFigureNumber, and paperElementID and paperFigureSource (the source's
// marker line) when there are such.
void setFigureAttributes(QTextCharFormat& format, const QString& path, const QString& alt, qint64 number,
    const std::optional<FigureSource>& source, const std::optional<QString>& elementID);

// One attachment character with paperImagePath, paperImageAlt,
// paperFigureNumber, the body font, the centred title paragraph style, and
// paperElementID, paperFigureSource and paperMarginNote where they apply.
// Bytes that are missing or no picture show the missing-figure placeholder.
StyledText makeStaticFigure(const QString& path, const QString& alt, const PaperTheme& theme,
    const std::optional<QByteArray>& bytes, qint64 number, const std::optional<FigureSource>& source,
    const std::optional<QString>& elementID);

// The picture part alone: the image at its point size, at most the theme's
// figure width wide; the missing-figure placeholder without an image.
AttachmentImage figurePicture(const std::optional<QImage>& image, const QString& path, const PaperTheme& theme);

} // namespace lumivarka

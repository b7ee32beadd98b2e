#pragma once

// What every renderer shows for a figure without a usable image: a short
// text ("Image not found: plot.png", or "Figure to be inserted" when the
// figure names no file), as plain text, as an HTML block and as a picture
// for the editor. The words are the document language's export labels.

#include "model/DocumentLabels.h"

#include <QFont>
#include <QPicture>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>

class QPainter;

namespace lumivarka {

// With a file name: the image-not-found text, ": " and the name as given;
// without: the figure-placeholder text. Only the labels' language is used.
QString figurePlaceholderText(const std::optional<QString>& fileName, const DocumentLabels& labels);

// <div class="figure-placeholder" role="img" aria-label="T"> + the icon (an
// inline SVG) + <span>T</span></div>, T being the placeholder text escaped for
// HTML ("&", "<", ">" and the double quote). The page's stylesheet styles
// the class.
QString figurePlaceholderHTML(const std::optional<QString>& fileName, const DocumentLabels& labels);

// The placeholder as a picture of `width` by width / 1.6 units (each rounded,
// halves away from zero; a width of 0 or less gives an empty picture): a
// light grey field with the icon centred above the text, in `font`'s family
// at 10 units. A QPicture keeps the drawing as vectors and replays it at any
// scale. Main thread (fonts).
QPicture figurePlaceholderImage(
    const std::optional<QString>& fileName, const DocumentLabels& labels, const QFont& font, qreal width);

// The size of figurePlaceholderImage(…, width), without drawing it: what a
// layout asks of every figure it passes.
QSize figurePlaceholderSize(qreal width);

// The placeholder's icon (a framed landscape: a rounded frame, a sun and a
// hill line) stroked into the square that `rect`'s width spans from its
// top-left corner, on a 24-unit grid.
void drawFigurePlaceholderIcon(QPainter& painter, const QRectF& rect);

} // namespace lumivarka

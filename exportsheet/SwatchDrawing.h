#pragma once

// The miniatures of the design tiles as data: a card of 46 points by a
// height, its fill, and the shapes drawn on it (capsule bars, outlined boxes,
// bands, or one folder symbol), positioned by the tiles' layout rules.
// Vertical gaps scale with the card's height (u = height / 34); shapes keep
// their sizes. Pure functions; any thread. DesignSwatch draws them.

#include "model/HTMLExportTheme.h"
#include "model/PDFStyle.h"

#include <QColor>
#include <QList>
#include <QRectF>

#include <optional>

namespace lumivarka {

struct SwatchShape {
    enum class Kind { bar, outlinedBox, band };
    Kind kind = Kind::bar;
    QRectF rect;
    QColor color;

    friend bool operator==(const SwatchShape&, const SwatchShape&) = default;
};

struct SwatchDrawing {
    static constexpr double width = 46;
    double height = 62;
    QColor fill = Qt::white;
    QList<SwatchShape> shapes;
    // Source formats: a folder symbol centred on the card (with a gear when runnable).
    std::optional<bool> folderSymbolRunnable;
};

namespace swatchDrawing {

// The theme's own accent when the paper sets none.
QColor defaultAccent(HTMLExportTheme theme);
// The style's own heading ink when the paper's settings give none.
QColor defaultInk(PDFStyle style);

SwatchDrawing theme(HTMLExportTheme theme, const std::optional<QColor>& accent, double height);
SwatchDrawing pdfStyle(PDFStyle style, const std::optional<QColor>& ink, double height);
SwatchDrawing sourceFormat(bool isRunnable, double height);

} // namespace swatchDrawing

} // namespace lumivarka

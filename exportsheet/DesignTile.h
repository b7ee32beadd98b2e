#pragma once

// DesignTile — one design of the design picker: its miniature (a
// SwatchDrawing), the design's name under it and the description as tooltip.
// The selection ring is always drawn, transparent when not selected, so that
// selecting changes no size. The whole 56-point rectangle is the click target.
// Main thread only.

#include "exportsheet/SwatchDrawing.h"

#include <QAbstractButton>

namespace lumivarka {

class DesignTile final : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int tileWidth = 56;

    DesignTile(
        const QString& title, const QString& help, SwatchDrawing swatch, bool isSelected, QWidget* parent = nullptr);

    bool isSelected() const { return m_isSelected; }
    const SwatchDrawing& swatch() const { return m_swatch; }
    // The title's font: 10 pt, semibold when selected, shrunk down to 80 %
    // when the title is wider than the tile.
    QFont titleFont() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    // Draws a swatch with its top-left corner at `origin`.
    static void paintSwatch(QPainter& painter, const SwatchDrawing& swatch, QPointF origin);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    SwatchDrawing m_swatch;
    bool m_isSelected = false;
};

} // namespace lumivarka

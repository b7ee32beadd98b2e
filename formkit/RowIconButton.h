#pragma once

// RowIconButton — a small symbol button clickable across its whole 22 pt
// square: the remove circle ("minus.circle.fill", 13 pt, secondary at 50 %)
// or a row action drawn in a tint at 80 %. The help text is the tooltip and
// the accessible name. Main thread only.

#include "formkit/FormSymbols.h"
#include "formkit/PressableButton.h"

namespace lumivarka {

class RowIconButton final : public PressableButton {
    Q_OBJECT
public:
    RowIconButton(FormSymbols::Symbol symbol, const QString& help, const QColor& tint, QWidget* parent = nullptr);
    // The remove circle of list rows.
    static RowIconButton* removeCircle(const QString& help, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {22, 22}; }

protected:
    void paintLabel(QPainter& painter, const QRectF& rect) override;

private:
    FormSymbols::Symbol m_symbol;
    QColor m_colour;
    double m_pointSize;
};

} // namespace lumivarka

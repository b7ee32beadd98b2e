#pragma once

// ChipFooterLink — a link-like button along the foot of a chip popover (for
// example "Edit in Library…" or "Remove"): an optional small symbol and a
// one-line title, no background; the one a popover wants the user to see
// first is drawn in the accent colour. A title longer than the room the row
// leaves ends in an ellipsis. Its hint is the tool tip and the accessible
// description. Main thread.

#include "bibliography/ChipSymbol.h"

#include <QPushButton>

#include <optional>

namespace lumivarka {

class ChipFooterLink final : public QPushButton {
    Q_OBJECT
public:
    ChipFooterLink(const QString& title, std::optional<ChipSymbol> symbol, bool emphasized, const QString& hint,
        QWidget* parent = nullptr);

    bool isEmphasized() const { return m_emphasized; }
    const std::optional<ChipSymbol>& symbol() const { return m_symbol; }
    // What the title and symbol are drawn in: the accent colour, the
    // secondary text colour, or faded while disabled.
    const QColor& color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void restyle();

    std::optional<ChipSymbol> m_symbol;
    bool m_emphasized;
    QColor m_color;
    QPixmap m_symbolImage;
};

} // namespace lumivarka

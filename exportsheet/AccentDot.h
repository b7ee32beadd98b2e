#pragma once

// AccentDot — one choice of the accent row: a 13-point circle filled with a
// colour, or split diagonally into a light and a darker half for the design
// default; a thin ring around it, and the selection ring 3 points outside
// while selected. Main thread only.

#include <QAbstractButton>
#include <QColor>

#include <optional>

namespace lumivarka {

class AccentDot final : public QAbstractButton {
    Q_OBJECT
public:
    // No colour: the design default's split fill.
    AccentDot(std::optional<QColor> fill, const QString& help, bool isSelected, QWidget* parent = nullptr);

    bool isSelected() const { return m_isSelected; }
    const std::optional<QColor>& fill() const { return m_fill; }
    // The dots stand 5 points apart; the selection ring reaches into that gap.
    QSize sizeHint() const override { return {18, 21}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_fill;
    bool m_isSelected = false;
};

} // namespace lumivarka

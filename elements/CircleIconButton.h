#pragma once

#include <QColor>
#include <QToolButton>

namespace lumivarka {

// A header button that draws its own symbol, so that it reads on the dark
// card whatever icon theme the desktop has; on the code card it sits on a
// faint round chip.
class CircleIconButton final : public QToolButton {
    Q_OBJECT
public:
    enum class Symbol { play, stop, more, chevronDown, chevronUp, checkmark };

    explicit CircleIconButton(QWidget* parent = nullptr, bool chip = true);

    Symbol symbol() const { return m_symbol; }
    void setSymbol(Symbol symbol);
    void setTint(const QColor& tint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Symbol m_symbol = Symbol::more;
    QColor m_tint;
    bool m_chip = true;
};

} // namespace lumivarka

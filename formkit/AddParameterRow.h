#pragma once

// AddParameterRow — an add row (plus circle and title) that opens the
// caller's menu, drawn without a menu arrow across the full width. The row
// itself does nothing but open the menu; its items run their own actions.
// Main thread only.

#include <QAbstractButton>

class QMenu;

namespace lumivarka {

class AddParameterRow final : public QAbstractButton {
    Q_OBJECT
public:
    // The menu stays the caller's; the row only shows it.
    AddParameterRow(const QString& title, QMenu* menu, QWidget* parent = nullptr);

    QMenu* menu() const { return m_menu; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QMenu* m_menu = nullptr;
};

} // namespace lumivarka

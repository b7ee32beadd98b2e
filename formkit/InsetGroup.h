#pragma once

// InsetGroup — the container of a form section's rows, stacked without
// spacing. Boxed: filled with the control background at 55 %, outlined by a
// 0.5 pt line of the label colour at 8 % over its rows, 8 pt corners. Flat:
// the rows alone. Main thread only.

#include <QWidget>

class QVBoxLayout;

namespace lumivarka {

class InsetGroup final : public QWidget {
    Q_OBJECT
public:
    explicit InsetGroup(QWidget* parent = nullptr);

    // Appends a row, with a FormDivider above it unless it is the first.
    void addRow(QWidget* row);
    // The rows added, in order (dividers not included).
    QList<QWidget*> rows() const { return m_rows; }
    // Shows or hides a row together with the divider above it, so a hidden
    // row leaves no doubled line behind.
    void setRowShown(QWidget* row, bool shown);
    // The divider above a row; none for the first row.
    QWidget* dividerAbove(QWidget* row) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void restyle();

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_outline = nullptr;
    QList<QWidget*> m_rows;
    QList<QWidget*> m_dividers; // above each row; none above the first
};

} // namespace lumivarka

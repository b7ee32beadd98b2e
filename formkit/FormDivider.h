#pragma once

// FormDivider — the line between two rows of a group: inset 12 pt on the
// leading side when boxed (it runs to the group's edge), 12 pt on both sides
// when flat. Main thread only.

#include <QWidget>

namespace lumivarka {

class FormDivider final : public QWidget {
    Q_OBJECT
public:
    explicit FormDivider(QWidget* parent = nullptr);

    // Where the line runs, in the widget's coordinates.
    QLineF line() const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

} // namespace lumivarka

#pragma once

// FormSectionHeader — the caption above a group: semibold, full width,
// leading-aligned; 11.5 pt secondary with 1 pt sides and 4 pt below when
// boxed, 13 pt primary with 12 pt sides and 2 pt below when flat.
// Main thread only.

#include <QLabel>

namespace lumivarka {

class FormSectionHeader final : public QLabel {
    Q_OBJECT
public:
    explicit FormSectionHeader(const QString& title, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;

private:
    void restyle();
};

} // namespace lumivarka

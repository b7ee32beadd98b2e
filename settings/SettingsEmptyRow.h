#pragma once

// SettingsEmptyRow — the line that stands in a group for the rows of an empty
// list: 12 pt, tertiary, full width, 12 pt at the sides and 8 pt above and
// below. Main thread only.

#include <QLabel>

namespace lumivarka {

class SettingsEmptyRow final : public QLabel {
    Q_OBJECT
public:
    explicit SettingsEmptyRow(const QString& text, QWidget* parent = nullptr);
};

} // namespace lumivarka

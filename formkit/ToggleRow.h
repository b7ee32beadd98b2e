#pragma once

// ToggleRow — a label (with, while locked, a small note below it) and a small
// switch at the trailing edge. A locked switch is disabled; so is one inside
// a disabled ancestor, locked or not. Main thread only.

#include <QWidget>

class QAbstractButton;
class QLabel;

namespace lumivarka {

class ToggleRow final : public QWidget {
    Q_OBJECT
public:
    ToggleRow(const QString& label, QWidget* parent = nullptr);

    bool isOn() const;
    // Shows a value from outside without emitting toggled().
    void setOn(bool on);
    void setLocked(bool locked, const QString& note = QString());
    bool isLocked() const { return m_locked; }

    QAbstractButton* toggle() const { return m_switch; }
    QLabel* noteLabel() const { return m_note; }

Q_SIGNALS:
    void toggled(bool on);

private:
    QAbstractButton* m_switch = nullptr;
    QLabel* m_note = nullptr;
    bool m_locked = false;
};

} // namespace lumivarka

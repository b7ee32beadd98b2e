#pragma once

// LabeledFieldRow — a secondary label in a column at least `labelWidth`
// wide (never wrapping), then a borderless field taking the rest of the row,
// then an optional trailing widget. A multiline field wraps and grows from one
// to four lines, then scrolls. The field writes through valueEdited() as the
// user types. Main thread only.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace lumivarka {

class LabeledFieldRow final : public QWidget {
    Q_OBJECT
public:
    struct Options {
        int labelWidth = 90;
        bool monospaced = false;
        bool multiline = false;
    };

    LabeledFieldRow(const QString& label, const QString& placeholder, Options options, QWidget* parent = nullptr);

    QString value() const;
    // Shows a value from outside without emitting valueEdited().
    void setValue(const QString& value);
    void setTrailing(QWidget* trailing);
    void setReadOnly(bool readOnly);

    QLabel* label() const { return m_label; }
    // The field: a QLineEdit, or a QPlainTextEdit when multiline.
    QWidget* field() const;

Q_SIGNALS:
    void valueEdited(const QString& value);

private:
    void fitLines();

    QLabel* m_label = nullptr;
    QLineEdit* m_line = nullptr;
    QPlainTextEdit* m_text = nullptr;
    bool m_settingValue = false;
};

} // namespace lumivarka

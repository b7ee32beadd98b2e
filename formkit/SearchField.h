#pragma once

// SearchField — the rounded search box of lists and find bars: a magnifying
// glass, a borderless field and, while there is text, a clear button ("Clear
// search") that empties it and leaves the focus where it was. It filters
// nothing itself: callers follow textChanged(). Main thread only.

#include <QWidget>

class QLineEdit;

namespace lumivarka {

class RowIconButton;

class SearchField final : public QWidget {
    Q_OBJECT
public:
    SearchField(const QString& prompt, bool compact, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    QLineEdit* lineEdit() const { return m_field; }
    RowIconButton* clearButton() const { return m_clear; }

Q_SIGNALS:
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* m_field = nullptr;
    RowIconButton* m_clear = nullptr;
};

} // namespace lumivarka

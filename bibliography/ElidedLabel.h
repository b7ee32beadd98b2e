#pragma once

// ElidedLabel — a one-line plain-text label that takes the width its layout
// gives it and shortens its text to fit, with an ellipsis where `mode` says;
// the full text stays in text() and in the tool tip. Main thread.

#include <QLabel>

namespace lumivarka {

class ElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(const QString& text, Qt::TextElideMode mode = Qt::ElideRight, QWidget* parent = nullptr);

    // The whole text, however much of it is shown.
    const QString& fullText() const { return m_fullText; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();

    QString m_fullText;
    Qt::TextElideMode m_mode;
};

} // namespace lumivarka

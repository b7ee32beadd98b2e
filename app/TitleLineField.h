#pragma once

// TitleLineField — the field the title page's title or subtitle is typed
// into. It stands in for the line on the page: no frame, no background, no
// scroll bars; the text wraps at word boundaries (a word wider than the
// field breaks anywhere) and the field is always as tall as its text, at
// least one line, so nothing typed is ever clipped or scrolled out of sight.
//
// text() is exactly what was typed: no trimming, and the spaces that a plain
// text export of the field would change (no-break and other special spaces)
// are kept. Return is left to whoever watches the field's keys.
//
// Main thread only.

#include <QTextEdit>

namespace lumivarka {

class TitleLineField final : public QTextEdit {
    Q_OBJECT
public:
    explicit TitleLineField(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
};

} // namespace lumivarka

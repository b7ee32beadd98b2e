#pragma once

// ChipPopoverHeader — the top of a chip popover: a small monospaced caption
// (the chip's key or kind; left out when empty) over a bold title. Both stay
// on one line: a long caption loses its middle, a long title its end; the
// full texts stay readable in their tool tips. Main thread.

#include <QString>
#include <QWidget>

namespace lumivarka {

class ElidedLabel;

class ChipPopoverHeader final : public QWidget {
    Q_OBJECT
public:
    ChipPopoverHeader(const QString& caption, const QString& title, QWidget* parent = nullptr);

    const QString& caption() const { return m_caption; }
    const QString& title() const { return m_title; }
    // None when the caption is empty.
    ElidedLabel* captionLabel() const { return m_captionLabel; }
    ElidedLabel* titleLabel() const { return m_titleLabel; }

private:
    QString m_caption;
    QString m_title;
    ElidedLabel* m_captionLabel = nullptr;
    ElidedLabel* m_titleLabel;
};

} // namespace lumivarka

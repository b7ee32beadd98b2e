#pragma once

// CapsuleSegmentedControl — mutually exclusive segments sharing a tinted
// track, the selected one on a raised highlight that slides to a clicked
// segment over 0.16 s. A selection outside the options highlights nothing.
// Only the control's own clicks animate; setSelection() moves the highlight
// at once. Main thread only.

#include <QVariantAnimation>
#include <QWidget>

#include <optional>

namespace lumivarka {

class CapsuleSegmentedControl final : public QWidget {
    Q_OBJECT
public:
    explicit CapsuleSegmentedControl(QStringList titles, QWidget* parent = nullptr);

    QStringList titles() const { return m_titles; }
    std::optional<int> selection() const { return m_selection; }
    void setSelection(std::optional<int> index);
    // The segment's rectangle, and where the highlight is drawn now.
    QRectF segmentRect(int index) const;
    std::optional<QRectF> highlightRect() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // A click chose the segment (also when it was selected already).
    void selected(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QStringList m_titles;
    std::optional<int> m_selection;
    QVariantAnimation m_slide;
};

} // namespace lumivarka

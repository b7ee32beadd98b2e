#pragma once

// PressableButton — the press feedback of the program's small custom buttons:
// while held down the label dims to 72 % and, unless the user reduces motion,
// shrinks to 97 % about its centre; both ease out over 0.12 s either way.
//
// Subclasses draw their label in paintLabel() and get the scale and opacity
// applied around it; the whole widget is the hit area. Main thread only.

#include <QAbstractButton>
#include <QVariantAnimation>

namespace lumivarka {

class PressableButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PressableButton(QWidget* parent = nullptr);

    // Where the press animation stands: 0 released, 1 fully pressed.
    double pressProgress() const { return m_progress; }
    // The scale and opacity the label is drawn with now.
    double labelScale() const;
    double labelOpacity() const;

protected:
    virtual void paintLabel(QPainter& painter, const QRectF& rect) = 0;
    void paintEvent(QPaintEvent* event) override;

private:
    QVariantAnimation m_press;
    double m_progress = 0;
};

} // namespace lumivarka

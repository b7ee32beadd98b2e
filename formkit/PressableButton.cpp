/*
 * Turns pressed() and released() into an animated progress between 0 and 1, from which scale and
 * opacity are derived on each paint. paintEvent() prepares the painter with both and hands it to
 * the subclass's paintLabel().
 */
#include "formkit/PressableButton.h"

#include "formkit/PaperMotion.h"

#include <QPainter>

namespace lumivarka {

namespace {
constexpr double pressedScale = 0.97;
constexpr double pressedOpacity = 0.72;
constexpr int pressMs = 120;
} // namespace

PressableButton::PressableButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
    m_press.setDuration(pressMs);
    m_press.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_press, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_progress = value.toDouble();
        update();
    });
    const auto follow = [this](double target) {
        m_press.stop();
        // Starting from the current progress avoids a jump when the button is released before the
        // press animation has finished.
        m_press.setStartValue(m_progress);
        m_press.setEndValue(target);
        m_press.start();
    };
    connect(this, &QAbstractButton::pressed, this, [follow] { follow(1.0); });
    connect(this, &QAbstractButton::released, this, [follow] { follow(0.0); });
}

double PressableButton::labelScale() const
{
    if (paperMotion().reduceMotion)
        return 1.0;
    // Halfway, at progress 0.5, the scale is 1 - 0.03 * 0.5 = 0.985.
    return 1.0 - (1.0 - pressedScale) * m_progress;
}

double PressableButton::labelOpacity() const
{
    return 1.0 - (1.0 - pressedOpacity) * m_progress;
}

void PressableButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = rect();
    const double scale = labelScale();
    // Moving the origin to the centre and back makes the label shrink about its middle instead of
    // the top left corner.
    painter.translate(area.center());
    painter.scale(scale, scale);
    painter.translate(-area.center());
    painter.setOpacity(labelOpacity() * (isEnabled() ? 1.0 : 0.4));
    paintLabel(painter, area);
}

} // namespace lumivarka

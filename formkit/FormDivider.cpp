/*
 * Draws a one-pixel line whose ends follow the group style and the layout direction. line() works
 * them out on every paint, so event() only has to ask for a repaint when the style may have
 * changed.
 */
#include "formkit/FormDivider.h"

#include "formkit/FormGroupStyle.h"
#include "theme/PlatformColors.h"

#include <QEvent>
#include <QPainter>

namespace lumivarka {

FormDivider::FormDivider(QWidget* parent)
    : QWidget(parent)
{
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QLineF FormDivider::line() const
{
    // At a width of 300 the line runs from 12 to 288 when flat and from 12 to 300 when boxed;
    // right to left, the boxed line is mirrored to 0 to 288.
    const bool boxed = formGroupStyle(this) == FormGroupStyle::boxed;
    double left = FormMetrics::rowPaddingX;
    double right = width() - (boxed ? 0 : FormMetrics::rowPaddingX);
    if (layoutDirection() == Qt::RightToLeft) {
        left = width() - right;
        right = width() - FormMetrics::rowPaddingX;
    }
    return QLineF(left, 0.5, right, 0.5);
}

bool FormDivider::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish
        || event->type() == formGroupStyleChangeEvent())
        update();
    return QWidget::event(event);
}

void FormDivider::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(QPen(PlatformColors::quaternaryLabelColor(), 1));
    painter.drawLine(line());
}

} // namespace lumivarka

#include "elements/ElementHandlersMoveSlide.h"

#include "editor/ElementObservers.h"
#include "editor/ElementViewHost.h"
#include "editor/MarkdownTextViewCoordinator.h"
#include "editor/PaperColumnTextView.h"

#include <QEasingCurve>
#include <QVariantAnimation>
#include <QWidget>

#include <cmath>

namespace lumivarka {

ElementMoveSlider::ElementMoveSlider(MarkdownTextViewCoordinator* coordinator)
    : m_coordinator(coordinator)
{
}

namespace {

QWidget* placedContainer(MarkdownTextViewCoordinator& coordinator, const std::shared_ptr<TextAttachment>& attachment)
{
    QWidget* container = coordinator.observers().elementContainer(attachment);
    if (container == nullptr || container->parentWidget() == nullptr || container->window() == nullptr
        || !container->window()->isVisible())
        return nullptr;
    return container;
}

constexpr const char* offsetProperty = "paperElementMoveOffset";
constexpr const char* placedProperty = "paperElementMovePlacedAt";

// Where the host put the view: its position less the slide's offset, unless
// the host placed it again since the offset was applied.
QPoint hostPosition(const QWidget& container)
{
    const QVariant placed = container.property(placedProperty);
    if (!placed.isValid() || placed.toPoint() != container.pos())
        return container.pos();
    return container.pos() - container.property(offsetProperty).toPoint();
}

void applyOffset(QWidget& container, QPoint offset)
{
    const QPoint base = hostPosition(container);
    container.move(base + offset);
    container.setProperty(offsetProperty, offset);
    container.setProperty(placedProperty, container.pos());
}

// The container's frame where the layout puts it, without a slide's offset.
QRect laidOutFrame(QWidget& container, PaperColumnTextView& view)
{
    return QRect(container.parentWidget()->mapTo(view.viewport(), hostPosition(container)), container.size());
}

} // namespace

std::optional<QRect> ElementMoveSlider::elementFrameInTextView(const std::shared_ptr<TextAttachment>& attachment)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr || attachment == nullptr)
        return std::nullopt;
    QWidget* container = placedContainer(*m_coordinator, attachment);
    if (container == nullptr)
        return std::nullopt;
    return laidOutFrame(*container, *m_coordinator->textView());
}

void ElementMoveSlider::animateElementMove(const std::shared_ptr<TextAttachment>& attachment, std::optional<QRect> from)
{
    if (m_coordinator == nullptr || m_coordinator->textView() == nullptr || !from.has_value())
        return;
    PaperColumnTextView* view = m_coordinator->textView();
    // A slide still running on this view gives way to the new one, before
    // the host places the view again: were the host to put it where the old
    // slide had it, the old offset would be taken from the new place.
    if (QWidget* sliding = placedContainer(*m_coordinator, attachment))
        delete sliding->property(slideProperty).value<QVariantAnimation*>();
    view->elementViewHost().updateViews();
    QWidget* container = placedContainer(*m_coordinator, attachment);
    if (container == nullptr)
        return;
    const QRect to = laidOutFrame(*container, *view);
    const QPointF delta = QRectF(*from).center() - QRectF(to).center();
    if (std::abs(delta.x()) <= 0.5 && std::abs(delta.y()) <= 0.5)
        return;
    const QRect visible = view->viewport()->rect().adjusted(0, -visibleMargin, 0, visibleMargin);
    if (!from->intersects(visible) && !to.intersects(visible))
        return;
    if (m_reduceMotion)
        return;

    auto* slide = new QVariantAnimation(container);
    slide->setDuration(durationMilliseconds);
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.2, 0.9), QPointF(0.25, 1.0), QPointF(1.0, 1.0));
    slide->setEasingCurve(curve);
    slide->setStartValue(0.0);
    slide->setEndValue(1.0);
    container->setProperty(slideProperty, QVariant::fromValue(slide));
    const QPoint start = delta.toPoint();
    QPointer<QWidget> guarded(container);
    // The host may place the view again during the slide (a scroll, a
    // relayout): the offset is always applied to where it last put it.
    QObject::connect(slide, &QVariantAnimation::valueChanged, container, [guarded, start](const QVariant& value) {
        if (guarded != nullptr)
            applyOffset(*guarded, (QPointF(start) * (1.0 - value.toDouble())).toPoint());
    });
    QObject::connect(slide, &QObject::destroyed, container, [guarded, slide] {
        if (guarded == nullptr || guarded->property(slideProperty).value<QVariantAnimation*>() != slide)
            return;
        applyOffset(*guarded, QPoint());
        guarded->setProperty(offsetProperty, QVariant());
        guarded->setProperty(placedProperty, QVariant());
        guarded->setProperty(slideProperty, QVariant());
    });
    applyOffset(*container, start);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace lumivarka

/*
 * Stacks rows and dividers in a vertical layout and draws the group in three steps: the background
 * in paintEvent(), the rows as children, then an outline widget kept above them. The same rounded
 * path serves the fill, the outline and the clipping mask. Both paint methods ask for the group
 * style on each paint, while the mask is stored on the widget and is refreshed by restyle().
 */
#include "formkit/InsetGroup.h"

#include "formkit/FormDivider.h"
#include "formkit/FormGroupStyle.h"
#include "theme/PlatformColors.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace lumivarka {

namespace {

// Insetting by 0.25, half the 0.5 outline pen, keeps the whole stroke inside the widget's bounds.
QPainterPath groupShape(const QRectF& bounds)
{
    QPainterPath path;
    path.addRoundedRect(
        bounds.adjusted(0.25, 0.25, -0.25, -0.25), FormMetrics::cornerRadius, FormMetrics::cornerRadius);
    return path;
}

// The outline lies over the rows, so it is a transparent sibling on top.
class GroupOutline final : public QWidget {
public:
    explicit GroupOutline(QWidget* parent)
        : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (formGroupStyle(this) != FormGroupStyle::boxed)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(PlatformColors::withAlpha(PlatformColors::labelColor(), 0.08), 0.5));
        painter.drawPath(groupShape(rect()));
    }
};

} // namespace

InsetGroup::InsetGroup(QWidget* parent)
    : QWidget(parent)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // Created before restyle(), which dereferences it.
    m_outline = new GroupOutline(this);
    restyle();
}

void InsetGroup::addRow(QWidget* row)
{
    QWidget* divider = nullptr;
    if (!m_rows.isEmpty()) {
        divider = new FormDivider(this);
        m_layout->addWidget(divider);
    }
    m_layout->addWidget(row);
    m_rows.append(row);
    // The first row appends a null divider, so both lists keep the same length and one index
    // serves both.
    m_dividers.append(divider);
    // A newly parented row or divider is stacked above its siblings and would cover the outline.
    m_outline->raise();
}

QWidget* InsetGroup::dividerAbove(QWidget* row) const
{
    const qsizetype index = m_rows.indexOf(row);
    return index < 0 ? nullptr : m_dividers[index];
}

void InsetGroup::setRowShown(QWidget* row, bool shown)
{
    row->setVisible(shown);
    if (QWidget* divider = dividerAbove(row))
        divider->setVisible(shown);
}

bool InsetGroup::event(QEvent* event)
{
    // These events can change the style without a resize, so the stored mask has to be recomputed
    // here.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Polish
        || event->type() == formGroupStyleChangeEvent())
        restyle();
    return QWidget::event(event);
}

void InsetGroup::restyle()
{
    const bool boxed = formGroupStyle(this) == FormGroupStyle::boxed;
    // Boxed rows are clipped to the rounded shape; flat ones are not.
    if (boxed && !size().isEmpty())
        setMask(QRegion(groupShape(rect()).toFillPolygon().toPolygon()));
    else
        clearMask();
    update();
    m_outline->update();
}

void InsetGroup::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The outline is not in the layout, so nothing else sizes it.
    m_outline->setGeometry(rect());
    m_outline->raise();
    restyle();
}

void InsetGroup::paintEvent(QPaintEvent*)
{
    if (formGroupStyle(this) != FormGroupStyle::boxed)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PlatformColors::withAlpha(palette().color(QPalette::Base), 0.55));
    painter.drawPath(groupShape(rect()));
}

} // namespace lumivarka

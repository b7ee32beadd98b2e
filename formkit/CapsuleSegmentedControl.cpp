/*
 * Draws a row of equal-width segments on a rounded track and turns a mouse release into a
 * selection. segmentRect() is the geometry shared by hit testing, painting and the ends of the
 * slide. highlightRect() picks between the running animation's value and the resting rectangle of
 * the selected segment, and painting draws whatever it returns. A click slides the highlight from
 * there and emits selected(), while setSelection() stops the slide and emits nothing.
 */
#include "formkit/CapsuleSegmentedControl.h"

#include "formkit/FormGroupStyle.h"
#include "theme/PlatformColors.h"
#include "theme/SystemFonts.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace lumivarka {

namespace {
constexpr double trackPadding = 3;
constexpr double segmentSpacing = 2;
constexpr int slideMs = 160;

QFont segmentFont(bool selected)
{
    return SystemFonts::systemFont(11.5, selected ? QFont::DemiBold : QFont::Medium);
}
} // namespace

CapsuleSegmentedControl::CapsuleSegmentedControl(QStringList titles, QWidget* parent)
    : QWidget(parent)
    , m_titles(std::move(titles))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_slide.setDuration(slideMs);
    m_slide.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&m_slide, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

QSize CapsuleSegmentedControl::sizeHint() const
{
    // Measured in the heavier selected font, so a title still fits once it is chosen. With a
    // widest title of 40 px and three titles, the width is 56 * 3 + 2 * 2 + 2 * 3 = 178.
    const QFontMetrics metrics(segmentFont(true));
    int width = 0;
    for (const QString& title : m_titles)
        width = std::max(width, metrics.horizontalAdvance(title) + 16);
    const int count = int(m_titles.size());
    return {int(width * count + segmentSpacing * std::max(0, count - 1) + 2 * trackPadding),
        int(metrics.height() + 12 + 2 * trackPadding)};
}

QRectF CapsuleSegmentedControl::segmentRect(int index) const
{
    const int count = int(m_titles.size());
    const QRectF inner = QRectF(rect()).adjusted(trackPadding, trackPadding, -trackPadding, -trackPadding);
    // At a width of 300 with three titles, the inner width is 294, each segment is (294 - 4) / 3 =
    // 96.67 wide and segment 1 starts at 101.67. The lower bound of 1 avoids dividing by zero when
    // there are no titles.
    const double width = (inner.width() - segmentSpacing * (count - 1)) / std::max(1, count);
    return {inner.left() + index * (width + segmentSpacing), inner.top(), width, inner.height()};
}

std::optional<QRectF> CapsuleSegmentedControl::highlightRect() const
{
    if (!m_selection)
        return std::nullopt;
    if (m_slide.state() == QAbstractAnimation::Running)
        return m_slide.currentValue().toRectF();
    return segmentRect(*m_selection);
}

void CapsuleSegmentedControl::setSelection(std::optional<int> index)
{
    if (index && (*index < 0 || *index >= m_titles.size()))
        index.reset();
    // Once stopped, highlightRect() no longer returns the animated value, so the highlight jumps
    // straight to the new segment.
    m_slide.stop();
    m_selection = index;
    update();
}

void CapsuleSegmentedControl::mouseReleaseEvent(QMouseEvent* event)
{
    for (int i = 0; i < m_titles.size(); ++i) {
        // A release in the padding or in the gap between two segments matches none and leaves the
        // selection alone.
        if (!segmentRect(i).contains(event->position()))
            continue;
        // Taken before the slide stops and the selection changes; afterwards it would already be
        // the target. A click during a slide thus continues from where the highlight is at that
        // moment.
        const std::optional<QRectF> from = highlightRect();
        m_slide.stop();
        m_selection = i;
        if (from && *from != segmentRect(i)) {
            m_slide.setStartValue(*from);
            m_slide.setEndValue(segmentRect(i));
            m_slide.start();
        }
        // Needed for the first selection too, where there is no rectangle to slide from and so no
        // animation to request a repaint.
        update();
        Q_EMIT selected(i);
        return;
    }
}

void CapsuleSegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath track;
    track.addRoundedRect(rect(), FormMetrics::cornerRadius, FormMetrics::cornerRadius);
    painter.fillPath(track, PlatformColors::withAlpha(PlatformColors::labelColor(), 0.04));
    if (const std::optional<QRectF> highlight = highlightRect()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(PlatformColors::withAlpha(Qt::black, 0.08));
        painter.drawRoundedRect(highlight->translated(0, 1.5).adjusted(-0.5, 0, 0.5, 0.5), 6, 6);
        painter.setBrush(palette().color(QPalette::Base));
        painter.drawRoundedRect(*highlight, 6, 6);
    }
    for (int i = 0; i < m_titles.size(); ++i) {
        const bool selected = m_selection == i;
        painter.setFont(segmentFont(selected));
        painter.setPen(selected ? PlatformColors::labelColor() : PlatformColors::secondaryLabelColor());
        painter.drawText(segmentRect(i), Qt::AlignCenter | Qt::TextSingleLine, m_titles[i]);
    }
}

} // namespace lumivarka

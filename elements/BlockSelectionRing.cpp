#include "elements/BlockSelectionRing.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextEdit>

namespace lumivarka {

BlockSelectionRingView::BlockSelectionRingView(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void BlockSelectionRingView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The application's accent: the text view's own highlight is cleared
    // while the ring stands in for it, and the ring inherits that palette.
    QPen pen(QApplication::palette().color(QPalette::Active, QPalette::Highlight), 2);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // A 2-point border inside the bounds whose outer edge has a 10-point
    // curve: the stroke's middle runs a point in, on a 9-point curve.
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 9, 9);
}

bool BlockSelectionRingView::event(QEvent* event)
{
    // Follows the ringed view's size, as an autoresizing border would.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show) {
        if (parentWidget() != nullptr)
            setGeometry(parentWidget()->rect());
    }
    if (event->type() == QEvent::PaletteChange)
        update();
    return QWidget::event(event);
}

bool BlockSelectionRingView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return false;
}

BlockSelectionRing::BlockSelectionRing()
    : m_ring(new BlockSelectionRingView)
{
    m_ring->hide();
}

BlockSelectionRing::~BlockSelectionRing()
{
    delete m_ring.data();
}

void BlockSelectionRing::update(QWidget* view, bool suppressHighlight, QTextEdit& textView)
{
    setSelectionHighlightSuppressed(suppressHighlight || view != nullptr, textView);
    if (m_ring == nullptr)
        m_ring = new BlockSelectionRingView;
    if (view != nullptr) {
        if (m_ringed == view && m_ring->parentWidget() == view)
            return;
        m_ringed = view;
        if (m_ring->parentWidget() != nullptr)
            m_ring->parentWidget()->removeEventFilter(m_ring);
        m_ring->setParent(view);
        m_ring->setGeometry(view->rect());
        m_ring->raise();
        m_ring->show();
        view->installEventFilter(m_ring);
        return;
    }
    if (m_ringed != nullptr) {
        m_ringed = nullptr;
        m_ring->hide();
        if (m_ring->parentWidget() != nullptr)
            m_ring->parentWidget()->removeEventFilter(m_ring);
        m_ring->setParent(nullptr);
    }
}

void BlockSelectionRing::setSelectionHighlightSuppressed(bool suppressed, QTextEdit& textView)
{
    if (suppressed) {
        if (m_standardPalette.has_value())
            return;
        m_standardPalette = textView.palette();
        QPalette palette = textView.palette();
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
            // No brush at all rather than a clear colour: the text layout
            // draws a selected attachment's rectangle with the highlight at
            // half opacity whatever its alpha, a faint square behind the
            // ring's rounded corners.
            palette.setBrush(group, QPalette::Highlight, QBrush(QColor(Qt::transparent), Qt::NoBrush));
            palette.setColor(group, QPalette::HighlightedText, palette.color(group, QPalette::Text));
        }
        textView.setPalette(palette);
        return;
    }
    if (m_standardPalette.has_value()) {
        textView.setPalette(*m_standardPalette);
        m_standardPalette.reset();
    }
}

BlockPlaceholderView::BlockPlaceholderView(QWidget* parent)
    : QWidget(parent)
{
}

void BlockPlaceholderView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.07f * 0.25f);
    painter.fillPath(path, fill);
    QPen pen(palette().color(QPalette::Mid), 1);
    pen.setDashPattern({5.0, 4.0});
    painter.setPen(pen);
    painter.drawPath(path);
}

} // namespace lumivarka

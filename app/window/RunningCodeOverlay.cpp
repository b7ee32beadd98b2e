/*
 * Dims the parent widget and shows a card with progress and a cancel button on top of it. The
 * constructor builds the card, then watches the parent's events so that the overlay takes the
 * parent's new size on each resize. Callers push counts in through setProgress, and a click on the
 * button goes out as cancelRequested; nothing here stops the work or closes the overlay.
 */
#include "app/window/RunningCodeOverlay.h"
#include "theme/SystemFonts.h"

#include <QEvent>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace lumivarka {

RunningCodeOverlay::RunningCodeOverlay(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"runningCodeOverlay"_s);
    setAttribute(Qt::WA_NoSystemBackground);
    auto* outer = new QVBoxLayout(this);
    auto* card = new QFrame(this);
    card->setObjectName(u"runningCodeCard"_s);
    card->setAutoFillBackground(true);
    card->setFrameShape(QFrame::StyledPanel);
    auto* shadow = new QGraphicsDropShadowEffect(card);
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 8);
    shadow->setColor(QColor(0, 0, 0, 51));
    card->setGraphicsEffect(shadow);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(28, 22, 28, 18);
    column->setSpacing(14);
    m_bar = new QProgressBar(card);
    m_bar->setFixedWidth(220);
    m_bar->setTextVisible(false);
    column->addWidget(m_bar, 0, Qt::AlignHCenter);
    m_counter = new QLabel(card);
    m_counter->setFont(SystemFonts::systemFont(13));
    m_counter->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(m_counter, 0, Qt::AlignHCenter);
    m_cancel = new QPushButton(u"Cancel"_s, card);
    column->addWidget(m_cancel, 0, Qt::AlignHCenter);
    connect(m_cancel, &QPushButton::clicked, this, &RunningCodeOverlay::cancelRequested);
    outer->addWidget(card, 0, Qt::AlignCenter);
    // Needs the bar and the counter built above; it starts them at an empty bar and "0 of 0".
    setProgress(0, 0);
    // The parent is dereferenced here, so it must not be null.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    raise();
}

void RunningCodeOverlay::setProgress(int done, int total)
{
    // QProgressBar shows a busy indicator when minimum and maximum are both 0, so a total of 0
    // becomes a range of 0 to 1. With 7 done of 5 the bar stops at 5, while the counter still
    // reads "7 of 5".
    m_bar->setRange(0, std::max(1, total));
    m_bar->setValue(std::clamp(done, 0, std::max(1, total)));
    m_counter->setText(u"Running code… %1 of %2"_s.arg(done).arg(total));
}

bool RunningCodeOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void RunningCodeOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Black at alpha 46 of 255, about 18 percent, leaves the window readable behind the card.
    painter.fillRect(rect(), QColor(0, 0, 0, 46));
}

} // namespace lumivarka

/*
 * Fades a button through an opacity effect: a finished fade and an immediate change both end in
 * settle(), which applies the state recorded in m_in to the button's visibility and to the effect.
 */
#include "elements/HoverFade.h"

#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

namespace lumivarka {

HoverFade::HoverFade(QWidget* button)
    : QObject(button)
    , m_button(button)
    , m_effect(new QGraphicsOpacityEffect(button))
    , m_animation(new QPropertyAnimation(m_effect, "opacity", this))
{
    m_button->setGraphicsEffect(m_effect);
    m_animation->setDuration(int(duration.count()));
    connect(m_animation, &QPropertyAnimation::finished, this, &HoverFade::settle);
    set(false);
}

void HoverFade::fade(bool in)
{
    m_in = in;
    // Stopping midway does not emit finished, so an interrupted fade-out does not hide the button.
    m_animation->stop();
    m_effect->setEnabled(true);
    if (in)
        m_button->show();
    // Starting from the current opacity avoids a jump: a fade-out turned back at 0.4 rises from
    // 0.4 to 1.
    m_animation->setStartValue(m_effect->opacity());
    m_animation->setEndValue(in ? 1.0 : 0.0);
    m_animation->start();
}

void HoverFade::set(bool in)
{
    m_in = in;
    m_animation->stop();
    m_effect->setOpacity(in ? 1.0 : 0.0);
    settle();
}

void HoverFade::settle()
{
    m_button->setVisible(m_in);
    // A shown button draws straight, not through the effect's offscreen
    // pixmap, which would soften its symbol.
    m_effect->setEnabled(!m_in);
}

double HoverFade::opacity() const
{
    return m_effect->opacity();
}

bool HoverFade::isFading() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

} // namespace lumivarka

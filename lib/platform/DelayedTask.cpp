#include "platform/DelayedTask.h"

#include <QThread>

#include <algorithm>

namespace lumivarka {

namespace {

// QTimer refuses negative intervals; a negative delay means "as soon as possible".
std::chrono::milliseconds nonNegative(std::chrono::milliseconds delay)
{
    return std::max(delay, std::chrono::milliseconds{0});
}

} // namespace

DelayedTask::DelayedTask(std::chrono::milliseconds delay, std::function<void()> action)
    : m_delay(nonNegative(delay))
    , m_action(std::move(action))
{
    m_timer.setSingleShot(true);
    // Coarse timers may fire up to 5 % early; a debounce must never run early.
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { run(); });
}

DelayedTask::~DelayedTask() = default;

void DelayedTask::schedule()
{
    Q_ASSERT_X(QThread::currentThread() == m_timer.thread(), "DelayedTask::schedule",
        "a delayed task is used only on the thread that created it");
    m_timer.start(m_delay);
}

void DelayedTask::cancel()
{
    m_timer.stop();
}

bool DelayedTask::isPending() const
{
    return m_timer.isActive();
}

void DelayedTask::performNow()
{
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    run();
}

void DelayedTask::setDelay(std::chrono::milliseconds delay)
{
    m_delay = nonNegative(delay);
}

void DelayedTask::run()
{
    if (m_action)
        m_action();
}

} // namespace lumivarka

/*
 * Records a run's events and passes them to a listener, replaying earlier ones when it is set. The
 * producer closes the stream with finish(); cancel() and the destructor go through end(), which
 * reports an unfinished run as abandoned.
 */
#include "compute/ComputeRunStream.h"

namespace lumivarka {

ComputeRunStream::ComputeRunStream(Abandoned abandoned)
    : m_abandoned(std::move(abandoned))
{
}

ComputeRunStream::~ComputeRunStream()
{
    end();
}

void ComputeRunStream::setListener(Listener listener)
{
    m_listener = std::move(listener);
    if (!m_listener)
        return;
    // A copy: the listener may drop this stream's reader and with it the list.
    const QList<ComputeEvent> buffered = m_events;
    const Listener current = m_listener;
    for (const ComputeEvent& event : buffered)
        current(event);
}

void ComputeRunStream::cancel()
{
    m_listener = {};
    end();
}

void ComputeRunStream::yield(const ComputeEvent& event)
{
    if (m_finished)
        return;
    m_events.append(event);
    if (const Listener listener = m_listener)
        listener(event);
}

void ComputeRunStream::finish(std::optional<ComputeEvent> last)
{
    if (m_finished)
        return;
    // Must precede m_finished, after which yield() drops every event.
    if (last)
        yield(*last);
    m_finished = true;
    m_abandoned = {};
}

void ComputeRunStream::end()
{
    if (m_finished)
        return;
    // Set before the callback, so a cancel() from inside it does nothing.
    m_finished = true;
    if (const Abandoned abandoned = std::exchange(m_abandoned, {}))
        abandoned();
}

} // namespace lumivarka

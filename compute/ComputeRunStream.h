#pragma once

// The events of one run, buffered without bound so that a fast engine never
// waits for its reader. The stream ends with exactly one `done` or `failed`.
// A reader that stops early (cancel(), or dropping its last reference) tells
// the kernel, which asks the engine to stop that run and forgets it.
// Main thread only.

#include "compute/ComputeEvent.h"

#include <QList>

#include <functional>

namespace lumivarka {

class ComputeRunStream {
public:
    using Listener = std::function<void(const ComputeEvent&)>;
    using Abandoned = std::function<void()>;

    explicit ComputeRunStream(Abandoned abandoned = {});
    ~ComputeRunStream();
    ComputeRunStream(const ComputeRunStream&) = delete;
    ComputeRunStream& operator=(const ComputeRunStream&) = delete;

    // Every event so far, in arrival order.
    const QList<ComputeEvent>& events() const { return m_events; }
    bool isFinished() const { return m_finished; }
    // Hears the buffered events at once and every later one as it comes.
    void setListener(Listener listener);
    // The reader is done with the run before it ended.
    void cancel();

    // The producer's side.
    void yield(const ComputeEvent& event);
    void finish(std::optional<ComputeEvent> last = std::nullopt);

private:
    void end();

    QList<ComputeEvent> m_events;
    bool m_finished = false;
    Listener m_listener;
    Abandoned m_abandoned;
};

} // namespace lumivarka

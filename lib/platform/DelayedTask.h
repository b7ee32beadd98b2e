#pragma once

// A cancellable delayed action: "do this once things have been quiet for a
// while". schedule() starts the wait, and a schedule() while one is pending
// starts it again from zero, so a burst of triggers runs the action once, a
// delay after the last of them. Built on a single-shot QTimer; nothing repeats.
//
// Main thread only (more exactly: the thread the task was created on, whose
// event loop runs the timer). The action runs from that event loop, or from
// performNow(). The action may schedule() the task again, cancel() it or read
// isPending() (false while it runs). It must not destroy the task itself; an
// owner that wants to go away from inside the action uses deleteLater().
//
//   DelayedTask sync{350ms, [this] { syncMarkdown(); }};
//   sync.schedule();            // on every keystroke
//   sync.performNow();          // before saving: flush what is pending

#include <QTimer>

#include <chrono>
#include <functional>

namespace lumivarka {

class DelayedTask {
public:
    DelayedTask(std::chrono::milliseconds delay, std::function<void()> action);
    ~DelayedTask();
    DelayedTask(const DelayedTask&) = delete;
    DelayedTask& operator=(const DelayedTask&) = delete;

    // Starts the wait, replacing one that is pending.
    void schedule();
    // Drops the pending run, if any.
    void cancel();
    bool isPending() const;
    // Runs the action at once when a run is pending, and clears it; does nothing otherwise.
    void performNow();

    std::chrono::milliseconds delay() const { return m_delay; }
    // Applies from the next schedule(); a wait already running keeps its length.
    void setDelay(std::chrono::milliseconds delay);

private:
    void run();

    std::chrono::milliseconds m_delay;
    std::function<void()> m_action;
    QTimer m_timer;
};

} // namespace lumivarka

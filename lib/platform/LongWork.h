#pragma once

// Work on the main thread that may keep it for a while in one piece and
// changes no paper: laying out one very long paragraph, measuring every cell
// of a large table. Such work marks itself with a Scope; whoever must still
// answer meanwhile (the program ending on a termination signal,
// platform/TerminationSignals.h) hears when the outermost scope starts and ends.
//
//   const longWork::Scope scope;
//   layOut(block);
//
// A scope made on another thread does nothing.

#include <functional>

namespace lumivarka::longWork {

// Told true as the outermost scope starts and false as it ends. Replaces the
// last one; an empty function hears nothing.
void setListener(std::function<void(bool started)> listener);

class Scope {
public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    bool m_counted;
};

} // namespace lumivarka::longWork

#pragma once

// Bounds on one run of a file-manager tool. File managers start the tools on
// their own, on whatever folder they show, often a paper someone sent: no
// paper may keep a tool running or let it take the machine's memory. Past a
// bound the tool ends at once with `exitLimitReached`, which thumbnail caches
// take as "no thumbnail", as the freedesktop contract allows.

#include <QString>

#include <chrono>
#include <functional>

class QImage;

namespace lumivarka::quicklook {

// Bounds for the whole run: the wall-clock time from limitThisRun() on, and
// the peak resident memory.
inline constexpr std::chrono::seconds runTimeLimit{20};
inline constexpr qint64 runMemoryLimit = qint64(1536) * 1024 * 1024;

// How long drawing the rendered preview's page may take before the tool
// draws the text preview instead; well inside runTimeLimit so that the text
// preview still fits.
inline constexpr std::chrono::seconds pageRenderTimeLimit{5};

// Watches this process from a thread of its own and ends it with a message
// naming `tool` once a bound is passed. Call once, first thing in main().
void limitThisRun(const char* tool);

// `render()` run on a thread of its own; a null image when it did not end
// within `limit`. A render left running holds whatever library it was in:
// the process must then end with endNow() rather than return from main().
QImage renderWithin(std::chrono::milliseconds limit, std::function<QImage()> render, bool& abandoned);

// Ends the process with `code` at once, output flushed, without running
// destructors (a thread left running may still use what they would free).
[[noreturn]] void endNow(int code);

} // namespace lumivarka::quicklook

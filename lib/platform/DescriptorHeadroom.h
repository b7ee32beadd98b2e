#pragma once

// Whether this process can still open files. Any local process can make the
// program open descriptors (connections to its loopback servers, for one),
// and a full table is no reason to lose a paper: GLib aborts the whole
// program when a new thread finds no descriptor for its wake-up pipe, so work
// that starts a thread or writes many files asks first and waits for better
// times when the answer is no.

#include <QString>

namespace lumivarka::descriptorHeadroom {

// Whether `count` more descriptors can be opened now (it opens and closes
// them). Other threads may take some meanwhile: ask for a margin.
bool available(int count);

// Whether `reason`, a system error text as strerror_r() gives it, is that of
// a full descriptor table (of this process or of the system).
bool isShortage(const QString& reason);

// Starts every thread of Qt's shared thread pool now and keeps them for the
// life of the process, so that work handed to the pool later (a save, the
// editor's background reading) never needs a descriptor to start a thread.
// Main thread, once, at start-up, while the pool is idle.
void keepSharedThreadsStarted();

} // namespace lumivarka::descriptorHeadroom

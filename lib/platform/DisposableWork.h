#pragma once

// Threads for work whose result nobody needs once the program ends: an export
// or a preview drawn in memory, which the main thread writes (if at all) when
// it is done. Saves and other work that must finish run on the global pool,
// which the program's end waits for; the end does not wait for this pool, and
// ends the process without running destructors while it is still busy.
// Without such an end (tests, tools) the application object's destructor
// waits for it, as it does for the global pool.
//
//   QtConcurrent::run(disposableWork::pool(), [request] { return render(request); });
//
// A task owns copies of what it reads: the objects it came from may be gone
// before it ends.

class QThreadPool;

namespace lumivarka::disposableWork {

// Never destroyed, so that nothing waits for its threads at exit.
QThreadPool* pool();

// Whether a task is running or queued.
bool isBusy();

} // namespace lumivarka::disposableWork

#include "platform/DisposableWork.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace lumivarka::disposableWork {

QThreadPool* pool()
{
    // Deliberately leaked: a pool's destructor waits for its tasks. Code that
    // ends with the application object (tests, tools) still waits for them
    // there, as Qt does for its global pool, so that no task outlives the
    // objects it uses; the program itself ends before that when it must not
    // wait.
    static QThreadPool* const threads = [] {
        qAddPostRoutine([] { pool()->waitForDone(); });
        return new QThreadPool;
    }();
    return threads;
}

bool isBusy()
{
    // Waiting for no time at all counts queued tasks too, which
    // activeThreadCount() does not.
    return !pool()->waitForDone(0);
}

} // namespace lumivarka::disposableWork

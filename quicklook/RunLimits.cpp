/*
 * Bounds the process in two ways. A detached watch polls the clock and the peak memory and ends
 * the process whatever its other threads are doing, while a single render can get a shorter limit
 * and be left behind when it overruns. Such a render keeps running, so the caller learns of it
 * through a flag.
 */
#include "quicklook/RunLimits.h"

#include "quicklook/ToolExit.h"

#include <QImage>

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace lumivarka::quicklook {

namespace {

void writeMessage(const char* tool, const char* what)
{
    // No allocation, no locks: the rest of the process may be stuck in anything.
    const char* parts[] = {tool, ": ", what, "\n"};
    for (const char* part : parts) {
        const ssize_t written = ::write(STDERR_FILENO, part, std::strlen(part));
        (void)written;
    }
}

qint64 peakResidentBytes()
{
    rusage usage{};
    if (::getrusage(RUSAGE_SELF, &usage) != 0)
        return 0;
    return qint64(usage.ru_maxrss) * 1024;
}

} // namespace

void limitThisRun(const char* tool)
{
#if !defined(__SANITIZE_ADDRESS__)
    // A hard stop for an allocation faster than the watch below looks; the
    // address sanitizer reserves far more address space than this, so builds
    // with it rely on the watch alone.
    const rlim_t addressSpace = rlim_t(runMemoryLimit) * 4;
    rlimit limit{};
    // Lowers the soft limit to 6 GiB (four times 1536 MiB); a stricter one already set stays.
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > addressSpace)) {
        limit.rlim_cur = addressSpace;
        ::setrlimit(RLIMIT_AS, &limit);
    }
#endif
    const auto deadline = std::chrono::steady_clock::now() + runTimeLimit;
    std::thread([tool, deadline] {
        for (;;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (std::chrono::steady_clock::now() >= deadline) {
                writeMessage(tool, "ran out of time");
                ::_exit(exitLimitReached);
            }
            if (peakResidentBytes() > runMemoryLimit) {
                writeMessage(tool, "ran out of memory");
                ::_exit(exitLimitReached);
            }
        }
    }).detach();
}

QImage renderWithin(std::chrono::milliseconds limit, std::function<QImage()> render, bool& abandoned)
{
    struct Shared {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        QImage image;
    };
    // Owned by both threads, since a render that overruns may still store its image here after
    // this function has returned.
    auto shared = std::make_shared<Shared>();
    std::thread([shared, render = std::move(render)] {
        // Runs before the lock is taken; holding it here would keep the waiting side from
        // returning at its limit.
        QImage image = render();
        const std::lock_guard lock(shared->mutex);
        shared->image = std::move(image);
        shared->done = true;
        shared->ended.notify_all();
    }).detach();
    std::unique_lock lock(shared->mutex);
    // The predicate also catches a render that finished before the wait began. The flag is set on
    // overrun but never cleared, so callers start it at false.
    if (!shared->ended.wait_for(lock, limit, [&] { return shared->done; })) {
        abandoned = true;
        return {};
    }
    return std::move(shared->image);
}

void endNow(int code)
{
    std::fflush(nullptr);
    ::_exit(code);
}

} // namespace lumivarka::quicklook

#include "platform/DescriptorHeadroom.h"

#include <QThreadPool>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <latch>
#include <memory>
#include <unistd.h>
#include <vector>

namespace lumivarka::descriptorHeadroom {

namespace {

QString reasonText(int errnoValue)
{
    char buffer[256] = {};
    return QString::fromLocal8Bit(::strerror_r(errnoValue, buffer, sizeof buffer));
}

} // namespace

bool available(int count)
{
    std::vector<int> opened;
    opened.reserve(size_t(count));
    const int first = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (first >= 0) {
        opened.push_back(first);
        while (int(opened.size()) < count) {
            const int next = ::fcntl(first, F_DUPFD_CLOEXEC, 0);
            if (next < 0)
                break;
            opened.push_back(next);
        }
    }
    const bool enough = int(opened.size()) >= count;
    for (int descriptor : opened)
        ::close(descriptor);
    return enough;
}

bool isShortage(const QString& reason)
{
    return !reason.isEmpty() && (reason == reasonText(EMFILE) || reason == reasonText(ENFILE));
}

void keepSharedThreadsStarted()
{
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    // Each task waits for all the others, so each runs on a thread of its own.
    const int count = pool->maxThreadCount();
    // Shared: a task may still be leaving the wait when this one returns.
    auto started = std::make_shared<std::latch>(count);
    for (int i = 0; i < count; ++i)
        pool->start([started] { started->arrive_and_wait(); });
    started->wait();
}

} // namespace lumivarka::descriptorHeadroom

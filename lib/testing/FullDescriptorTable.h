#pragma once

// Uses up this process's file descriptors for as long as it lives, as
// another local process can make happen: the soft limit comes down to just
// past the highest descriptor open now, and what is free below it is taken.
// release() (or the end of its life) gives everything back.
//
// `spare` descriptors stay free: the sanitizers check memory (the dynamic
// type of a virtual call's object, say) by writing it into a pipe, and read a
// failure to make one as an error of the program.

#include <QDir>
#include <QString>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace lumivarka::testing {

class FullDescriptorTable {
public:
    explicit FullDescriptorTable(int spare = 0)
    {
        ::getrlimit(RLIMIT_NOFILE, &m_saved);
        int highest = 2;
        const QStringList open
            = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System);
        for (const QString& entry : open)
            highest = std::max(highest, entry.toInt());
        // Room for the spare ones even when nothing below the highest is free.
        rlimit lowered = m_saved;
        lowered.rlim_cur = std::min<rlim_t>(rlim_t(highest) + 1 + rlim_t(std::max(spare, 0)), m_saved.rlim_max);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        for (int descriptor; (descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            m_taken.push_back(descriptor);
        m_full = errno == EMFILE && int(m_taken.size()) >= spare;
        for (int i = 0; i < spare && m_full; ++i) {
            ::close(m_taken.back());
            m_taken.pop_back();
        }
    }
    ~FullDescriptorTable() { release(); }
    FullDescriptorTable(const FullDescriptorTable&) = delete;
    FullDescriptorTable& operator=(const FullDescriptorTable&) = delete;

    // Whether no descriptor but the spare ones can be opened any more.
    bool isFull() const { return m_full; }

    void release()
    {
        for (int descriptor : std::exchange(m_taken, {}))
            ::close(descriptor);
        ::setrlimit(RLIMIT_NOFILE, &m_saved);
    }

private:
    rlimit m_saved{};
    std::vector<int> m_taken;
    bool m_full = false;
};

} // namespace lumivarka::testing

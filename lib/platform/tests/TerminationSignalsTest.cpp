// Ending the process at once skips every destructor; what it must still do.

#include "platform/TerminationSignals.h"
#include "platform/PreferencesStore.h"

#include <gtest/gtest.h>

#include <QUuid>

#include <chrono>
#include <csignal>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;

// The preferences live in memory until a sync or the store's destructor; an
// end without destructors writes them first.
TEST(TerminationSignalsTest, EndingAtOnceWritesThePreferencesFirst)
{
    const QString key = u"lumivarka.endedAtOnce."_s + QUuid::createUuid().toString(QUuid::WithoutBraces);
    PreferencesStore::standard().sync();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PreferencesStore::standard().setString(key, u"kept"_s);
        TerminationSignals::endNow(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 3);
    const PreferencesStore onFile(PreferencesStore::standardFilePath());
    EXPECT_EQ(onFile.stringValue(key), u"kept"_s);
}

// A signal that the event loop does not answer, and that comes before quiet
// work starts, ends the process as that work begins once the grace has
// passed, not only when the work is done.
TEST(TerminationSignalsTest, AnUnansweredSignalEndsTheProcessSoonAfterQuietWorkBegins)
{
    using namespace std::chrono;
    const auto started = steady_clock::now();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const TerminationSignals signals;
        ::raise(SIGTERM);
        // Busy past the grace with work that is not quiet, then with quiet
        // work; the event loop never runs.
        std::this_thread::sleep_for(milliseconds(TerminationSignals::graceMilliseconds + 300));
        {
            const TerminationSignals::QuietWork quiet(true);
            std::this_thread::sleep_for(seconds(8));
        }
        ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    const auto elapsed = duration_cast<milliseconds>(steady_clock::now() - started);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(elapsed.count(), 4000) << "ended as the quiet work ended, not during it";
}

} // namespace
} // namespace lumivarka

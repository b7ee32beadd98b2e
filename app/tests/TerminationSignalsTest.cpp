// Ending the process at once skips every destructor; what it must still do.

#include "app/TerminationSignals.h"
#include "platform/PreferencesStore.h"

#include <gtest/gtest.h>

#include <QUuid>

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

} // namespace
} // namespace lumivarka

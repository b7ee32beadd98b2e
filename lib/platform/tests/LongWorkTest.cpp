#include "platform/LongWork.h"

#include <gtest/gtest.h>

#include <QList>

#include <thread>

using namespace lumivarka;

namespace {

class LongWorkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        longWork::setListener([this](bool started) { heard.append(started); });
    }
    void TearDown() override { longWork::setListener({}); }

    QList<bool> heard;
};

// The listener hears the outermost scope only: work inside other long work
// (a long paragraph laid out while a table is measured) starts nothing new.
TEST_F(LongWorkTest, TheOutermostScopeIsHeard)
{
    {
        const longWork::Scope outer;
        EXPECT_EQ(heard, QList<bool>{true});
        {
            const longWork::Scope inner;
        }
        EXPECT_EQ(heard, QList<bool>{true}) << "an inner scope ends nothing";
    }
    EXPECT_EQ(heard, (QList<bool>{true, false}));
    {
        const longWork::Scope again;
    }
    EXPECT_EQ(heard, (QList<bool>{true, false, true, false}));
}

// Work on another thread keeps no main thread: its scopes are not heard, and
// they leave the count of the main thread's scopes as it was.
TEST_F(LongWorkTest, ScopesOffTheMainThreadAreNotHeard)
{
    const longWork::Scope onMain;
    std::thread([] { const longWork::Scope elsewhere; }).join();
    EXPECT_EQ(heard, QList<bool>{true});
}

} // namespace

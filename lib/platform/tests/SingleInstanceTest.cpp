// Two starts of the program in one process: the running program's listener on
// the main thread, a later start's handover on a thread of its own, where it
// blocks as a start does before it has an event loop. A running program that
// is ending writes its papers either with its event loop turning (windows
// closing one by one) or without (after the loop ended): it answers in the
// first case and not at all in the second.

#include "platform/SingleInstance.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <future>
#include <memory>
#include <thread>

namespace lumivarka {
namespace {

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using Handover = SingleInstance::Handover;

std::future<Handover> laterStart(
    const QStringList& paths, std::chrono::milliseconds patience = SingleInstance::defaultPatience)
{
    return std::async(
        std::launch::async, [paths, patience] { return SingleInstance::forwardToRunningInstance(paths, patience); });
}

bool ended(const std::future<Handover>& start)
{
    return start.wait_for(0s) == std::future_status::ready;
}

// What the running program does while the later start waits: writing on the
// way out with its event loop turning, or on its main thread with the loop
// already ended.
void ending(bool answers, std::chrono::milliseconds duration)
{
    if (answers)
        QTest::qWait(int(duration.count()));
    else
        std::this_thread::sleep_for(duration);
}

TEST(SingleInstanceTest, ARunningProgramTakesThePapersWithAbsolutePaths)
{
    EXPECT_EQ(SingleInstance::forwardToRunningInstance({u"Paper.lumivarka"_s}), Handover::noneRunning);

    SingleInstance running;
    ASSERT_TRUE(running.listen());
    QSignalSpy requested(&running, &SingleInstance::openRequested);
    auto start = laterStart({u"Paper.lumivarka"_s, u"file:///tmp/Other.lumivarka"_s});
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return ended(start) && requested.size() == 1; }));
    EXPECT_EQ(start.get(), Handover::taken);
    EXPECT_EQ(requested[0][0].toStringList(),
        (QStringList{QDir::current().absoluteFilePath(u"Paper.lumivarka"_s), u"file:///tmp/Other.lumivarka"_s}));

    SingleInstance another;
    EXPECT_FALSE(another.listen()) << "one program listens";
}

TEST(SingleInstanceTest, AStartWaitsForAnEndingProgramToBeGoneAndThenIsTheOne)
{
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answering while its windows close" : "silent while it writes");
        auto running = std::make_unique<SingleInstance>();
        ASSERT_TRUE(running->listen());
        running->setQuitting(true);
        QSignalSpy requested(running.get(), &SingleInstance::openRequested);

        auto start = laterStart({u"Paper.lumivarka"_s});
        ending(answers, 600ms);
        EXPECT_FALSE(ended(start)) << "no second program while the first still writes";
        EXPECT_EQ(requested.size(), 0) << "nothing opens in the ending program";

        running.reset(); // the process exits
        ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return ended(start); }));
        EXPECT_EQ(start.get(), Handover::noneRunning);
        SingleInstance next;
        EXPECT_TRUE(next.listen()) << "the waiting start becomes the program";
    }
}

TEST(SingleInstanceTest, AQuitThatIsCancelledTakesTheWaitingPapers)
{
    SingleInstance running;
    ASSERT_TRUE(running.listen());
    running.setQuitting(true);
    QSignalSpy requested(&running, &SingleInstance::openRequested);

    auto start = laterStart({u"/papers/Paper.lumivarka"_s});
    QTest::qWait(400);
    EXPECT_FALSE(ended(start));
    running.setQuitting(false); // a window's question was cancelled
    ASSERT_TRUE(lumivarka::testing::spinUntil([&] { return ended(start) && requested.size() == 1; }));
    EXPECT_EQ(start.get(), Handover::taken);
    EXPECT_EQ(requested[0][0].toStringList(), QStringList{u"/papers/Paper.lumivarka"_s});
}

TEST(SingleInstanceTest, AProgramThatNeitherTakesThePapersNorEndsKeepsTheStartFromRunning)
{
    for (const bool answers : {true, false}) {
        SCOPED_TRACE(answers ? "answering while its windows close" : "silent while it writes");
        SingleInstance running;
        ASSERT_TRUE(running.listen());
        running.setQuitting(true);
        QSignalSpy requested(&running, &SingleInstance::openRequested);

        auto start = laterStart({u"/papers/Paper.lumivarka"_s}, 500ms);
        ending(answers, 300ms);
        // Half the default patience: the start keeps to the patience it was given.
        if (answers)
            ASSERT_TRUE(
                lumivarka::testing::spinUntil([&] { return ended(start); }, SingleInstance::defaultPatience / 2));
        else
            ASSERT_EQ(start.wait_for(SingleInstance::defaultPatience / 2), std::future_status::ready)
                << "the patience is bounded";
        EXPECT_EQ(start.get(), Handover::stillBusy);
        QTest::qWait(100); // the silent one reads the request only now
        EXPECT_EQ(requested.size(), 0);
    }
}

} // namespace
} // namespace lumivarka

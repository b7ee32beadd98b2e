#include "platform/DelayedTask.h"
#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>
#include <memory>

using namespace lumivarka;
using namespace std::chrono_literals;

namespace {

// Runs the event loop until `done` holds or `deadline` has passed; true when done.
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline = lumivarka::testing::patience)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(1ms);
    timeout.start(deadline);
    if (!done())
        loop.exec();
    return done();
}

// Lets the event loop run for a while, for checks that something did not happen.
void spinFor(std::chrono::milliseconds duration)
{
    spinUntil([] { return false; }, duration);
}

} // namespace

TEST(DelayedTask, RunsOnceAfterTheDelay)
{
    int runs = 0;
    QElapsedTimer sinceSchedule;
    qint64 elapsedAtRun = -1;
    DelayedTask task(30ms, [&] {
        ++runs;
        elapsedAtRun = sinceSchedule.elapsed();
    });
    EXPECT_FALSE(task.isPending());
    sinceSchedule.start();
    task.schedule();
    EXPECT_TRUE(task.isPending());
    EXPECT_EQ(runs, 0); // never synchronously

    ASSERT_TRUE(spinUntil([&] { return runs > 0; }));
    EXPECT_GE(elapsedAtRun, 30);
    EXPECT_FALSE(task.isPending());
    spinFor(60ms);
    EXPECT_EQ(runs, 1);
}

TEST(DelayedTask, EachScheduleRestartsTheWait)
{
    int runs = 0;
    QElapsedTimer sinceLastSchedule;
    qint64 elapsedAtRun = -1;
    // A wait far longer than the triggers' spacing, so that a busy machine
    // running the event loop late still triggers inside the previous wait.
    DelayedTask task(1s, [&] {
        ++runs;
        elapsedAtRun = sinceLastSchedule.elapsed();
    });
    // A burst of triggers 15 ms apart, each inside the previous wait.
    for (int trigger = 0; trigger < 4; ++trigger) {
        sinceLastSchedule.start();
        task.schedule();
        spinFor(15ms);
    }
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(spinUntil([&] { return runs > 0; }));
    EXPECT_GE(elapsedAtRun, 1000) << "the wait is counted from the last trigger";
    spinFor(60ms);
    EXPECT_EQ(runs, 1);
}

TEST(DelayedTask, CancelDropsThePendingRun)
{
    int runs = 0;
    DelayedTask task(20ms, [&] { ++runs; });
    task.schedule();
    task.cancel();
    EXPECT_FALSE(task.isPending());
    task.cancel(); // harmless when nothing is pending
    spinFor(60ms);
    EXPECT_EQ(runs, 0);
}

TEST(DelayedTask, PerformNowFlushesOnlyAPendingRun)
{
    int runs = 0;
    DelayedTask task(20ms, [&] { ++runs; });
    task.performNow();
    EXPECT_EQ(runs, 0); // nothing pending, nothing to flush

    task.schedule();
    task.performNow();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(task.isPending());
    spinFor(60ms);
    EXPECT_EQ(runs, 1); // the flushed run does not come again
}

TEST(DelayedTask, ActionMayScheduleItsOwnTaskAgain)
{
    int runs = 0;
    bool pendingDuringAction = true;
    std::unique_ptr<DelayedTask> task;
    task = std::make_unique<DelayedTask>(10ms, [&] {
        pendingDuringAction = task->isPending();
        if (++runs < 3)
            task->schedule();
    });
    task->schedule();
    ASSERT_TRUE(spinUntil([&] { return runs == 3; }));
    EXPECT_FALSE(pendingDuringAction);
    EXPECT_FALSE(task->isPending());
    spinFor(40ms);
    EXPECT_EQ(runs, 3);

    // Also when the run comes from performNow().
    runs = 2;
    task->schedule();
    task->performNow();
    EXPECT_EQ(runs, 3);
    EXPECT_FALSE(task->isPending());
}

TEST(DelayedTask, SetDelayAppliesToTheNextSchedule)
{
    int runs = 0;
    QElapsedTimer sinceSchedule;
    qint64 elapsedAtRun = -1;
    DelayedTask task(1h, [&] {
        ++runs;
        elapsedAtRun = sinceSchedule.elapsed();
    });
    task.setDelay(20ms);
    EXPECT_EQ(task.delay(), 20ms);
    sinceSchedule.start();
    task.schedule();
    ASSERT_TRUE(spinUntil([&] { return runs > 0; }));
    EXPECT_GE(elapsedAtRun, 20);

    // A wait already running keeps its length: the run comes long before the
    // new delay would end it.
    task.schedule();
    task.setDelay(1h);
    ASSERT_TRUE(spinUntil([&] { return runs > 1; }));

    task.setDelay(-5ms); // clamped: as soon as the event loop turns
    EXPECT_EQ(task.delay(), 0ms);
    task.schedule();
    ASSERT_TRUE(spinUntil([&] { return runs > 2; }));
}

TEST(DelayedTask, DestroyingAPendingTaskDropsTheRun)
{
    int runs = 0;
    {
        DelayedTask task(10ms, [&] { ++runs; });
        task.schedule();
    }
    spinFor(40ms);
    EXPECT_EQ(runs, 0);
}

/*
 * Exercises a center that calls the handlers registered under a name when that name is posted, and
 * the tokens that keep those registrations alive. The tests register handlers that count or append
 * to a list, post, and compare the record, which shows both order and number of calls. Some change
 * the registrations while a delivery is running, and the last two do so from other threads.
 * Dropping a token ends its registration, so a token is kept in a variable for as long as its
 * handler is to be called.
 */
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

using namespace lumivarka;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString ping = u"paperPing"_s;
const QString pong = u"paperPong"_s;

} // namespace

TEST(NotificationCenter, DeliversToObserversOfTheNameInOrderOfRegistration)
{
    NotificationCenter center;
    QStringList calls;
    std::optional<Notification> received;
    auto first = center.addObserver(ping, [&](const Notification& n) {
        calls << u"first"_s;
        // The copy lets the fields be checked after post() has returned, outside the handler.
        received = n;
    });
    auto other = center.addObserver(pong, [&](const Notification&) { calls << u"other name"_s; });
    auto second = center.addObserver(ping, [&](const Notification&) { calls << u"second"_s; });
    auto third = center.addObserver(ping, [&](const Notification&) { calls << u"third"_s; });

    center.post(ping, u"doc-1"_s, {{u"documentID"_s, u"A"_s}});
    EXPECT_EQ(calls, (QStringList{u"first"_s, u"second"_s, u"third"_s}));
    ASSERT_TRUE(received.has_value());
    EXPECT_EQ(received->name, ping);
    EXPECT_EQ(received->object.toString(), u"doc-1"_s);
    EXPECT_EQ(received->userInfo.value(u"documentID"_s).toString(), u"A"_s);

    calls.clear();
    // Posting a name without observers does nothing, and must not reach the observers of other
    // names.
    center.post(u"paperNobodyListens"_s);
    EXPECT_TRUE(calls.isEmpty());
}

TEST(NotificationCenter, TokenRemovesItsObserverWhenResetOrDestroyed)
{
    NotificationCenter center;
    int resetCount = 0, scopedCount = 0, movedCount = 0, replacedCount = 0;
    auto reset = center.addObserver(ping, [&](const Notification&) { ++resetCount; });
    auto moved = center.addObserver(ping, [&](const Notification&) { ++movedCount; });
    auto replaced = center.addObserver(ping, [&](const Notification&) { ++replacedCount; });
    {
        auto scoped = center.addObserver(ping, [&](const Notification&) { ++scopedCount; });
        // All four observers hear this post. The scoped token then dies at the closing brace, so
        // its count stays at 1.
        center.post(ping);
    }
    reset.reset();
    EXPECT_FALSE(reset.isActive());
    reset.reset(); // a second reset is harmless
    // The move hands the registration over: the old token turns inactive, and the observer goes on
    // under the new one.
    NotificationCenter::Observation holder = std::move(moved);
    EXPECT_FALSE(moved.isActive());
    EXPECT_TRUE(holder.isActive());
    // The new handler listens to the other name, so the next post of the first name reaches the
    // moved observer alone.
    replaced = center.addObserver(pong, [](const Notification&) {});

    center.post(ping);
    EXPECT_EQ(scopedCount, 1);
    EXPECT_EQ(resetCount, 1);
    EXPECT_EQ(movedCount, 2); // the moved-to token still observes
    EXPECT_EQ(replacedCount, 1); // assigning over a token removes its observer

    EXPECT_FALSE(center.addObserver(ping, nullptr).isActive());
    center.post(ping); // an empty handler was never registered, so nothing throws
}

TEST(NotificationCenter, ObserverRemovedDuringDeliveryIsNotCalledAfterwards)
{
    NotificationCenter center;
    QStringList calls;
    // Both tokens exist before the handlers so that the first handler can capture them by
    // reference and reset them.
    NotificationCenter::Observation self, later;
    self = center.addObserver(ping, [&](const Notification&) {
        calls << u"self"_s;
        // A reset waits for a call running on another thread. Here the running call is the
        // handler's own, so waiting for it would never end.
        self.reset(); // removes itself from inside its own call
        later.reset(); // and one that comes after it in this very delivery
    });
    later = center.addObserver(ping, [&](const Notification&) { calls << u"later"_s; });
    auto last = center.addObserver(ping, [&](const Notification&) { calls << u"last"_s; });

    center.post(ping);
    center.post(ping);
    // The first post gives "self" and "last", the second only "last".
    EXPECT_EQ(calls, (QStringList{u"self"_s, u"last"_s, u"last"_s}));
}

TEST(NotificationCenter, ObserverAddedDuringDeliveryHearsTheNextPost)
{
    NotificationCenter center;
    QStringList calls;
    // Holds the new token beyond the handler's call; a local token would remove the observer as
    // the handler returned.
    std::vector<NotificationCenter::Observation> added;
    auto adder = center.addObserver(ping, [&](const Notification&) {
        calls << u"adder"_s;
        // Without this check each post would register one more observer, and the second expected
        // list would not be the end of it.
        if (added.empty())
            added.push_back(center.addObserver(ping, [&](const Notification&) { calls << u"added"_s; }));
    });
    center.post(ping);
    EXPECT_EQ(calls, QStringList{u"adder"_s});
    center.post(ping);
    EXPECT_EQ(calls, (QStringList{u"adder"_s, u"adder"_s, u"added"_s}));
}

TEST(NotificationCenter, HandlersMayPostFromInsideThemselves)
{
    NotificationCenter center;
    QStringList calls;
    int depth = 0;
    // Delivery is synchronous, so the nested calls unwind like recursion. Depths 1 and 2 post the
    // same name again, depth 3 does not; then each of the three calls posts the other name on its
    // way out, which gives three pings followed by three pongs.
    auto pinger = center.addObserver(ping, [&](const Notification&) {
        calls << u"ping"_s;
        if (++depth < 3)
            center.post(ping); // re-entrant post of the same name
        center.post(pong);
    });
    auto ponger = center.addObserver(pong, [&](const Notification&) { calls << u"pong"_s; });
    center.post(ping);
    EXPECT_EQ(calls, (QStringList{u"ping"_s, u"ping"_s, u"ping"_s, u"pong"_s, u"pong"_s, u"pong"_s}));
}

TEST(NotificationCenter, ObservationMayOutliveItsCenter)
{
    int count = 0;
    // Declared outside the block so that the token is destroyed after the center.
    NotificationCenter::Observation observation;
    {
        NotificationCenter center;
        observation = center.addObserver(ping, [&](const Notification&) { ++count; });
        center.post(ping);
    }
    // An active token only says that it was not reset yet, not that its center still exists. The
    // reset that follows must cope with the center being gone.
    EXPECT_TRUE(observation.isActive());
    observation.reset();
    EXPECT_EQ(count, 1);
}

TEST(NotificationCenter, DefaultCenterIsOneForTheProcess)
{
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
    int count = 0;
    // The default center is shared by the whole process, so a separate name keeps other posts out
    // of this count.
    auto observation
        = NotificationCenter::defaultCenter().addObserver(u"paperTestOnly"_s, [&](const Notification&) { ++count; });
    NotificationCenter::defaultCenter().post(u"paperTestOnly"_s);
    EXPECT_EQ(count, 1);
}

TEST(NotificationCenter, ResetWaitsForACallRunningOnAnotherThread)
{
    NotificationCenter center;
    std::atomic<bool> entered = false;
    std::atomic<bool> finished = false;
    auto observation = center.addObserver(ping, [&](const Notification&) {
        entered = true;
        // Holds the call open long enough that a reset which did not wait would return while
        // "finished" is still false.
        std::this_thread::sleep_for(50ms);
        finished = true;
    });
    std::thread poster([&] { center.post(ping); });
    // Resetting before the handler has started could remove the observer first; the handler would
    // then never run and "finished" would stay false.
    while (!entered)
        std::this_thread::yield();
    observation.reset();
    // After reset() the handler (and what it captures) may go away at once.
    EXPECT_TRUE(finished);
    poster.join();
}

TEST(NotificationCenter, ConcurrentPostsAddsAndRemovesStayConsistent)
{
    NotificationCenter center;
    std::atomic<int> stableCalls = 0;
    std::atomic<bool> stop = false;
    auto stable = center.addObserver(ping, [&](const Notification&) { ++stableCalls; });

    constexpr int posters = 4;
    constexpr int postsEach = 2000;
    std::vector<std::thread> threads;
    for (int i = 0; i < posters; ++i) {
        threads.emplace_back([&] {
            for (int n = 0; n < postsEach; ++n)
                center.post(ping);
        });
    }
    std::thread churn([&] {
        // Declared before the tokens, so it outlives both handlers that count in it. Its value is
        // not checked, as it depends on how the threads are scheduled.
        std::atomic<int> transient = 0;
        while (!stop) {
            auto observation = center.addObserver(ping, [&](const Notification&) { ++transient; });
            auto other = center.addObserver(pong, [&](const Notification&) { ++transient; });
            std::this_thread::yield();
            observation.reset();
        }
    });
    // The posters are joined before the churn is stopped, so that observers keep coming and going
    // during the posts.
    for (std::thread& thread : threads)
        thread.join();
    stop = true;
    churn.join();
    // The stable observer must miss no post and hear none twice: 4 threads with 2000 posts each
    // make 8000 calls.
    EXPECT_EQ(stableCalls, posters * postsEach);
}

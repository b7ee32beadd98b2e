#include "computeweb/ComputeWebHost.h"

#include "testing/Waiting.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace Qt::StringLiterals;
using namespace lumivarka;
using lumivarka::testing::spinUntil;

namespace {

using Outcome = std::optional<std::expected<void, ComputeError>>;

ComputeTransport::StartCompletion record(Outcome& outcome)
{
    return [&outcome](std::expected<void, ComputeError> result) { outcome = result; };
}

} // namespace

// The page itself needs no engine to start: these run without the engines
// installed (an empty engines folder).
TEST(ComputeWebHostTest, StartersWaitForOnePageAndLaterOnesReturnAtOnce)
{
    QTemporaryDir engines;
    ComputeWebHost host({}, ComputeWebHost::defaultStartTimeout, engines.path());
    QList<ComputeMessage> heard;
    host.setMessageHandler([&heard](const ComputeMessage& message) { heard.append(message); });
    host.send({.kind = u"warmUp"_s}); // before any start: dropped
    Outcome first;
    Outcome second;
    host.start(record(first));
    QWebEnginePage* const page = host.page();
    host.start(record(second));
    EXPECT_EQ(host.page(), page);
    ASSERT_TRUE(spinUntil([&] { return first.has_value() && second.has_value(); }));
    EXPECT_TRUE(*first);
    EXPECT_TRUE(*second);
    EXPECT_TRUE(host.isReady());
    EXPECT_TRUE(host.isCrossOriginIsolated());
    Outcome third;
    host.start(record(third));
    ASSERT_TRUE(third);
    EXPECT_TRUE(*third);
    // The readiness line is the host's own.
    EXPECT_TRUE(heard.isEmpty());

    // Without its engine the warm-up fails, and says so through the page,
    // after the loading line that a run waiting for the engine would show.
    host.send({.kind = u"warmUp"_s, .language = u"python"_s});
    ASSERT_TRUE(spinUntil([&] { return !heard.isEmpty() && heard.constLast().kind == u"failed"_s; }));
    EXPECT_EQ(heard.constFirst().kind, u"progress"_s);
    EXPECT_EQ(heard.constFirst().id, std::nullopt);
    EXPECT_EQ(heard.constLast().language, u"python"_s);
    EXPECT_TRUE(heard.constLast().errorMessage.value_or(QString()).startsWith(u"Couldn't load the runtime: "_s));
}

TEST(ComputeWebHostTest, StopWhileLoadingFailsTheStartersAndALaterStartLoadsAfresh)
{
    QTemporaryDir engines;
    ComputeWebHost host({}, ComputeWebHost::defaultStartTimeout, engines.path());
    Outcome stopped;
    host.start(record(stopped));
    host.stop();
    ASSERT_TRUE(stopped && !*stopped);
    EXPECT_EQ(stopped->error(), ComputeError::transport(u"Host stopped."_s));
    EXPECT_EQ(host.page(), nullptr);

    Outcome again;
    host.start(record(again));
    ASSERT_TRUE(spinUntil([&] { return again.has_value(); }));
    EXPECT_TRUE(*again);
}

TEST(ComputeWebHostTest, APageThatNeverGetsReadyTimesOut)
{
    QTemporaryDir engines;
    // Far too short for any page to load.
    ComputeWebHost host({}, std::chrono::milliseconds(1), engines.path());
    Outcome late;
    host.start(record(late));
    ASSERT_TRUE(spinUntil([&] { return late.has_value(); }));
    ASSERT_FALSE(*late);
    EXPECT_EQ(late->error(), ComputeError::engineLoadFailed(u"Timed out starting the runtime."_s));
    EXPECT_FALSE(host.isReady());
    EXPECT_EQ(host.page(), nullptr);
}

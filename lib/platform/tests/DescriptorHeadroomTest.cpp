#include "platform/DescriptorHeadroom.h"

#include "testing/FullDescriptorTable.h"

#include <gtest/gtest.h>

#include <QThreadPool>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <latch>

using namespace lumivarka;

TEST(DescriptorHeadroomTest, TellsAFullTableAndItsErrors)
{
    EXPECT_TRUE(descriptorHeadroom::available(16));
    {
        lumivarka::testing::FullDescriptorTable full;
        ASSERT_TRUE(full.isFull());
        EXPECT_FALSE(descriptorHeadroom::available(1));
    }
    EXPECT_TRUE(descriptorHeadroom::available(16)) << "and none of its own are left open";

    EXPECT_TRUE(descriptorHeadroom::isShortage(QString::fromLocal8Bit(std::strerror(EMFILE))));
    EXPECT_TRUE(descriptorHeadroom::isShortage(QString::fromLocal8Bit(std::strerror(ENFILE))));
    EXPECT_FALSE(descriptorHeadroom::isShortage(QString::fromLocal8Bit(std::strerror(ENOSPC))));
    EXPECT_FALSE(descriptorHeadroom::isShortage(QString()));
}

// Without the threads kept, a thread the pool started now would find no
// descriptor for its event loop and GLib would end the test.
TEST(DescriptorHeadroomTest, TheSharedPoolRunsWorkOnAFullTable)
{
    descriptorHeadroom::keepSharedThreadsStarted();
    QThreadPool* pool = QThreadPool::globalInstance();
    const int count = pool->maxThreadCount();
    lumivarka::testing::FullDescriptorTable full;
    ASSERT_TRUE(full.isFull());
    // All at once, each on a thread of its own. Nothing here makes a virtual
    // call the sanitizers would check while the table is full (see
    // FullDescriptorTable.h).
    std::latch together(count);
    std::atomic<int> ran = 0;
    for (int i = 0; i < count; ++i) {
        pool->start([&together, &ran] {
            together.arrive_and_wait();
            ++ran;
        });
    }
    together.wait();
    full.release();
    pool->waitForDone();
    EXPECT_EQ(ran.load(), count);
}

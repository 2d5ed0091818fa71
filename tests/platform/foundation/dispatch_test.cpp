#include "platform/foundation/dispatch.h"

#include "platform/foundation/clock.h"
#include "support/event_loop.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>

using namespace fnd;

TEST(Dispatch, MainQueueRunsOnTheMainThreadInOrder)
{
    std::vector<int> order;
    std::atomic<bool> done{false};
    dispatch::global([&] {
        EXPECT_FALSE(dispatch::isMainThread());
        for (int i = 0; i < 5; ++i)
            dispatch::main([&, i] {
                EXPECT_TRUE(dispatch::isMainThread());
                order.push_back(i);
                if (i == 4)
                    done = true;
            });
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Dispatch, GuardedTasksSkipDestroyedReceivers)
{
    auto *guard = new QObject;
    bool ran = false;
    dispatch::main(guard, [&] { ran = true; });
    delete guard;
    testsupport::drainEvents();
    EXPECT_FALSE(ran);
}

TEST(Dispatch, SerialQueueRunsOneAtATimeInOrder)
{
    dispatch::SerialQueue q("test");
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<bool> overlapped{false};
    for (int i = 0; i < 100; ++i)
        dispatch::global([&, i] {
            q.sync([&] {
                if (running.fetch_add(1) != 0)
                    overlapped = true;
                order.push_back(i);
                running.fetch_sub(1);
            });
        });
    dispatch::waitForGlobal();
    q.drain();
    EXPECT_FALSE(overlapped);
    EXPECT_EQ(order.size(), 100u);
    // sync from the queue itself runs inline instead of deadlocking
    bool inner = false;
    q.sync([&] { q.sync([&] { inner = q.isCurrent(); }); });
    EXPECT_TRUE(inner);
}

TEST(Dispatch, AfterWaitsOnTheCurrentClock)
{
    ManualClock clock;
    ScopedClock scoped(&clock);
    bool ran = false;
    dispatch::after(5, dispatch::Queue::Main, [&] { ran = true; });
    clock.advance(4.9);
    testsupport::drainEvents();
    EXPECT_FALSE(ran);
    clock.advance(0.1);
    testsupport::drainEvents();
    EXPECT_TRUE(ran);
}

TEST(Dispatch, MainSyncFromAWorkerWaitsForTheResult)
{
    std::atomic<int> value{0};
    std::atomic<bool> done{false};
    dispatch::global([&] {
        dispatch::mainSync([&] { value = 7; });
        EXPECT_EQ(value.load(), 7);
        done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
}

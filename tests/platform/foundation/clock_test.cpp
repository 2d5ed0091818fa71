/*
 * Checks that a manually advanced clock runs tasks by due time and that the system clock fires
 * through the event loop, both leaving out cancelled tasks.
 */
#include "platform/foundation/clock.h"

#include "support/event_loop.h"

#include <gtest/gtest.h>

using namespace fnd;

TEST(Clock, ManualClockRunsDueTasksInOrderAndHonoursCancel)
{
    ManualClock clock(100);
    std::vector<int> order;
    clock.schedule(3, [&] { order.push_back(3); });
    clock.schedule(1, [&] {
        order.push_back(1);
        // A task scheduled while advancing runs in the same advance when due.
        clock.schedule(0.5, [&] { order.push_back(15); });
    });
    const auto id = clock.schedule(2, [&] { order.push_back(2); });
    clock.cancel(id);
    // From 100 to 102.5 the tasks due at 101 and 101.5 run; the one for 103 stays pending.
    clock.advance(2.5);
    EXPECT_EQ(order, (std::vector<int>{1, 15}));
    EXPECT_DOUBLE_EQ(clock.now(), 102.5);
    clock.advance(1);
    EXPECT_EQ(order, (std::vector<int>{1, 15, 3}));
    EXPECT_EQ(clock.pending(), 0);
}

TEST(Clock, SystemClockFiresOnTheMainLoopUnlessCancelled)
{
    SystemClock clock;
    bool fired = false, cancelled = false;
    clock.schedule(0.01, [&] { fired = true; });
    const auto id = clock.schedule(0.01, [&] { cancelled = true; });
    clock.cancel(id);
    ASSERT_TRUE(testsupport::waitUntil([&] { return fired; }));
    // Both tasks had the same delay, so the cancelled one gets its chance to fire before the
    // check.
    testsupport::drainEvents();
    EXPECT_FALSE(cancelled);
}

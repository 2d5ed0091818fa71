/*
 * Exercises the dispatch queues and the worker pool beneath a real event loop and real threads.
 * Tasks posted to the main queue run only while the test thread turns its loop, so the tests wait
 * or drain before they check. Results are shared through captured locals, which are atomic,
 * locked, or touched by one thread at a time. Pool tests hold threads busy with a release flag, so
 * that what is queued or idle at each step does not depend on timing.
 */
#include "platform/foundation/dispatch.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/worker_pool.h"
#include "support/event_loop.h"
#include "support/threads.h"

#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace fnd;

TEST(Dispatch, MainQueueRunsOnTheMainThreadInOrder)
{
    std::vector<int> order;
    std::atomic<bool> done{false};
    // One worker posts all five tasks, so their order is defined. The vector needs no lock because
    // only the main thread touches it, and the last task sets the flag that ends the wait.
    dispatch::global([&] {
        EXPECT_FALSE(dispatch::isMainThread());
        for (int i = 0; i < 5; ++i)
            dispatch::main([&, i] {
                EXPECT_TRUE(dispatch::isMainThread());
                order.push_back(i);
                if (i == 4) done = true;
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
    // The task is already posted but the loop has not turned since, so the receiver dies while its
    // task is still waiting.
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
            // The workers may reach the queue in any order, so the test checks the count and the
            // lack of overlap, not the sequence. The counter's old value is 0 when a task is
            // alone; anything else means two ran together. The unlocked vector relies on the same
            // exclusion.
            q.sync([&] {
                if (running.fetch_add(1) != 0) overlapped = true;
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

// A queue made costs no thread until its first task.
TEST(Dispatch, ASerialQueueStartsItsThreadWithItsFirstTask)
{
    const int before = testsupport::threadCount();
    dispatch::SerialQueue q("idle");
    EXPECT_EQ(testsupport::threadCount(), before);
    // Asking whether the queue is current must not start its thread either: the count below allows
    // for just one more.
    EXPECT_FALSE(q.isCurrent());
    bool ranOnQueue = false;
    q.sync([&] { ranOnQueue = q.isCurrent(); });
    EXPECT_TRUE(ranOnQueue);
    EXPECT_EQ(testsupport::threadCount(), before + 1);
}

TEST(Dispatch, AfterWaitsOnTheCurrentClock)
{
    ManualClock clock;
    ScopedClock scoped(&clock);
    bool ran = false;
    dispatch::after(5, dispatch::Queue::Main, [&] { ran = true; });
    // At 4.9 of 5 the task must still wait. Draining after each advance lets a task handed to the
    // main queue run, so one fired early would be caught here.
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
        // The main thread is turning its loop in the wait below, which lets this call finish; the
        // worker must see 7 as soon as it returns.
        dispatch::mainSync([&] { value = 7; });
        EXPECT_EQ(value.load(), 7);
        done = true;
    });
    ASSERT_TRUE(testsupport::waitUntil([&] { return done.load(); }));
}

// Work goes to the thread that went idle last: one task after another stays on one thread
// however many threads are idle, instead of visiting each in turn.
TEST(Dispatch, TasksOneAfterAnotherStayOnOneThread)
{
    // Four threads, busy together, then idle.
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    // Each task holds its thread until the release, so the count reaches 4 only when four threads
    // run at once.
    for (int i = 0; i < 4; ++i)
        dispatch::global([&] {
            ++started;
            while (!release)
                std::this_thread::yield();
        });
    ASSERT_TRUE(testsupport::waitUntil([&] { return started.load() == 4; }));
    release = true;
    dispatch::waitForGlobal();
    std::set<std::thread::id> threads;
    for (int i = 0; i < 20; ++i) {
        // Waiting after each task keeps a single one running, so the set needs no lock.
        dispatch::global([&] { threads.insert(std::this_thread::get_id()); });
        dispatch::waitForGlobal();
    }
    EXPECT_EQ(threads.size(), 1u);
}

TEST(WorkerPool, AtTheCapBackgroundTasksWaitBehindTheOthers)
{
    dispatch::WorkerPool pool(1, std::chrono::seconds(30));
    std::atomic<bool> release{false};
    std::atomic<bool> running{false};
    std::mutex m;
    std::vector<QString> order;
    pool.start([&] {
        running = true;
        while (!release)
            std::this_thread::yield();
    });
    // The only thread must be occupied before the others are queued, or one of them could start
    // ahead of the rest.
    ASSERT_TRUE(testsupport::waitUntil([&] { return running.load(); }));
    auto record = [&](const char *name) {
        return [&, name] {
            std::lock_guard lock(m);
            order.push_back(QString::fromLatin1(name));
        };
    };
    // Queued as background 1, global 1, background 2, global 2; the globals must overtake, with
    // each kind keeping its own order.
    pool.start(record("background 1"), true);
    pool.start(record("global 1"));
    pool.start(record("background 2"), true);
    pool.start(record("global 2"));
    release = true;
    pool.waitForDone();
    EXPECT_EQ(order,
              (std::vector<QString>{"global 1", "global 2", "background 1", "background 2"}));
}

// A number per thread ever started (thread ids of finished threads are reused).
int threadSerial()
{
    static std::atomic<int> next{0};
    // Set on a thread's first call and kept for its life: the same thread gives the same number
    // again, a new thread the next one.
    thread_local const int serial = ++next;
    return serial;
}

TEST(WorkerPool, DestroyingThePoolRunsWhatIsQueuedAndWaitsForItsThreads)
{
    // Threads idle with 30 s left before they would leave, one still busy, tasks queued at
    // the cap: the pool runs the queue, wakes the idle threads and returns once all have
    // left, so nothing touches the pool after it is gone.
    std::atomic<int> ran{0};
    const auto began = std::chrono::steady_clock::now();
    {
        dispatch::WorkerPool pool(2, std::chrono::seconds(30));
        pool.start([&] { ++ran; });
        pool.waitForDone();
        // Six tasks of 20 ms on two threads need about 60 ms, so the pool's destructor normally
        // meets both running and queued work. With the first task that makes 7 runs.
        for (int i = 0; i < 6; ++i)
            pool.start([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                ++ran;
            });
    }
    EXPECT_EQ(ran.load(), 7);
    // The limit of 10 s lies well under the 30 s expiry, so a destructor that sat out an idle
    // thread's time would fail here.
    EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(10))
        << "the idle threads were not woken";
}

TEST(WorkerPool, AThreadIdlePastTheExpiryLeaves)
{
    dispatch::WorkerPool pool(4, std::chrono::milliseconds(100));
    int first = 0, again = 0, later = 0;
    pool.start([&] { first = threadSerial(); });
    pool.waitForDone();
    pool.start([&] { again = threadSerial(); });
    pool.waitForDone();
    // Four times the 100 ms expiry, which leaves the idle thread ample time to go before the next
    // task.
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    pool.start([&] { later = threadSerial(); });
    pool.waitForDone();
    EXPECT_EQ(first, again) << "an idle thread takes the next task";
    EXPECT_NE(first, later) << "a thread idle past the expiry has left";
}

/*
 * Routes tasks to the main event loop, a shared worker pool or a serial queue's own thread.
 * Delayed tasks wait on the current clock first and are then handed to their queue. The
 * synchronous calls post a task that fulfils a promise and block on it, so they run the task
 * inline when already on the target thread, where waiting would deadlock.
 */
#include "platform/foundation/dispatch.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/worker_pool.h"

#include <QCoreApplication>
#include <QThread>

#include <future>

namespace fnd::dispatch {

namespace {

// Never destroyed: tasks may still be running while the process exits.
WorkerPool &pool()
{
    static WorkerPool *p = new WorkerPool(128, std::chrono::seconds(30));
    return *p;
}

} // namespace

bool isMainThread()
{
    auto *app = QCoreApplication::instance();
    return !app || QThread::currentThread() == app->thread();
}

void main(Task task)
{
    auto *app = QCoreApplication::instance();
    if (!app) {
        task();
        return;
    }
    // Queued even when called on the main thread, so the task never runs inside the caller.
    QMetaObject::invokeMethod(app, std::move(task), Qt::QueuedConnection);
}

void main(QObject *guard, Task task)
{
    QPointer<QObject> p(guard);
    // The guard is tested when the task's turn comes, not when it is posted.
    main([p, task = std::move(task)] {
        if (p) task();
    });
}

void mainSync(const Task &task)
{
    if (isMainThread()) {
        task();
        return;
    }
    std::promise<void> done;
    // Capturing by reference holds because this frame stays blocked until the promise is set.
    main([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

void global(Task task)
{
    pool().start(std::move(task));
}

void background(Task task)
{
    pool().start(std::move(task), true);
}

void async(Queue queue, Task task)
{
    switch (queue) {
    case Queue::Main:
        main(std::move(task));
        break;
    case Queue::Global:
        global(std::move(task));
        break;
    case Queue::Background:
        background(std::move(task));
        break;
    }
}

void after(double seconds, Queue queue, Task task)
{
    // The clock is picked at the time of the call; replacing it later does not move a wait already
    // scheduled.
    Clock::current().schedule(
        seconds, [queue, task = std::move(task)]() mutable { async(queue, std::move(task)); });
}

void waitForGlobal()
{
    pool().waitForDone();
}

SerialQueue::SerialQueue(QString name) : m_name(std::move(name)) {}

SerialQueue::~SerialQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_cv.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void SerialQueue::async(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
        if (!m_thread.joinable()) {
            m_thread = std::thread([this] { run(); });
            // Stored under the mutex that run() needs to take its first task, so isCurrent() is
            // already right inside that task.
            m_threadId = m_thread.get_id();
        }
    }
    m_cv.notify_one();
}

void SerialQueue::sync(const Task &task)
{
    if (isCurrent()) {
        task();
        return;
    }
    std::promise<void> done;
    async([&] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

bool SerialQueue::isCurrent() const
{
    return std::this_thread::get_id() == m_threadId.load();
}

void SerialQueue::drain()
{
    sync([] {});
}

void SerialQueue::run()
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_cv.wait(lock, [this] { return m_stop || !m_tasks.empty(); });
            // Stopping alone does not end the loop: tasks still queued run first, and the
            // destructor's join waits for them.
            if (m_tasks.empty()) return; // stopping with nothing left to run
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

} // namespace fnd::dispatch

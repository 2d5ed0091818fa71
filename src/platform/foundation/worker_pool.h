#pragma once
// The threads of the global queue (used by dispatch only). A task goes to the thread that
// went idle last, whose caches still hold the work it just did: a chain of short tasks (a
// query's request, then its reply) stays on one warm thread instead of visiting every
// idle thread in turn. A thread that runs out of tasks sleeps until it is handed one. With no idle
// thread a new one starts, up to a cap; tasks wait when the cap is reached, background ones behind
// the others. A thread idle for the expiry time leaves.

#include <QThread>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace fnd::dispatch {

class WorkerPool
{
public:
    using Task = std::function<void()>;

    WorkerPool(int maxThreads, std::chrono::milliseconds expiry);
    // Runs what is queued, then waits for every thread to leave.
    ~WorkerPool();
    WorkerPool(const WorkerPool &) = delete;
    WorkerPool &operator=(const WorkerPool &) = delete;

    void start(Task task, bool background = false);
    // Blocks until no task is queued or running.
    void waitForDone();

private:
    // Shared by its thread and a start() that hands it a task: start() wakes it after letting
    // go of the lock, when the worker may already have run the task and left.
    struct Worker
    {
        QThread *thread = nullptr;
        Task task;
        bool assigned = false; // under the pool's lock
        std::condition_variable wake;
    };
    void run(const std::shared_ptr<Worker> &worker);
    bool takeQueued(Task &task);

    const int m_maxThreads;
    const std::chrono::milliseconds m_expiry;
    std::mutex m_mutex;
    std::condition_variable m_done;
    std::condition_variable m_gone;
    std::deque<Task> m_queued;
    std::deque<Task> m_queuedBackground;
    // Idle threads, the last to go idle at the back.
    std::vector<std::shared_ptr<Worker>> m_idle;
    // Threads that left, deleted by a later start().
    std::vector<QThread *> m_left;
    int m_threads = 0;
    int m_running = 0;
    bool m_stopping = false;
};

} // namespace fnd::dispatch

#include "platform/foundation/worker_pool.h"

#include <algorithm>

namespace fnd::dispatch {

WorkerPool::WorkerPool(int maxThreads, std::chrono::milliseconds expiry)
    : m_maxThreads(std::max(1, maxThreads)), m_expiry(expiry)
{
}

WorkerPool::~WorkerPool()
{
    std::vector<QThread *> left;
    {
        std::unique_lock lock(m_mutex);
        m_stopping = true;
        for (const auto &worker : m_idle)
            worker->wake.notify_one();
        // Queued tasks still run; then every thread leaves.
        m_gone.wait(lock, [this] { return m_threads == 0; });
        left.swap(m_left);
    }
    for (QThread *thread : left) {
        thread->wait();
        delete thread;
    }
}

void WorkerPool::start(Task task, bool background)
{
    std::shared_ptr<Worker> woken;
    std::shared_ptr<Worker> fresh;
    std::vector<QThread *> left;
    {
        std::lock_guard lock(m_mutex);
        left.swap(m_left);
        if (!m_idle.empty()) {
            // An idle thread means nothing is queued: hand the task straight to it.
            woken = std::move(m_idle.back());
            m_idle.pop_back();
            woken->task = std::move(task);
            woken->assigned = true;
            ++m_running;
        } else {
            (background ? m_queuedBackground : m_queued).push_back(std::move(task));
            if (m_threads < m_maxThreads) {
                ++m_threads;
                fresh = std::make_shared<Worker>();
            }
        }
    }
    // Woken with the lock let go: woken under it, the thread would start only to sleep again
    // on the lock still held here, and be woken a second time when it is let go.
    if (woken) woken->wake.notify_one();
    for (QThread *thread : left) {
        thread->wait();
        delete thread;
    }
    if (fresh) {
        fresh->thread = QThread::create([this, fresh] { run(fresh); });
        fresh->thread->setObjectName(QStringLiteral("Thread (pooled)"));
        fresh->thread->start();
    }
}

bool WorkerPool::takeQueued(Task &task)
{
    std::deque<Task> &from = m_queued.empty() ? m_queuedBackground : m_queued;
    if (from.empty()) return false;
    task = std::move(from.front());
    from.pop_front();
    ++m_running;
    return true;
}

void WorkerPool::run(const std::shared_ptr<Worker> &worker)
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        Task task;
        if (worker->assigned) {
            task = std::move(worker->task);
            worker->assigned = false;
        } else if (!takeQueued(task)) {
            if (!m_stopping) {
                m_idle.push_back(worker);
                if (worker->wake.wait_for(
                        lock, m_expiry,
                        [this, &worker] { return worker->assigned || m_stopping; }) &&
                    worker->assigned)
                    continue;
                m_idle.erase(std::find(m_idle.begin(), m_idle.end(), worker));
            }
            --m_threads;
            m_left.push_back(worker->thread);
            m_gone.notify_all();
            return;
        }
        lock.unlock();
        task();
        task = nullptr; // what the task holds goes before the lock is taken again
        lock.lock();
        --m_running;
        if (m_running == 0 && m_queued.empty() && m_queuedBackground.empty()) m_done.notify_all();
    }
}

void WorkerPool::waitForDone()
{
    std::unique_lock lock(m_mutex);
    m_done.wait(
        lock, [this] { return m_running == 0 && m_queued.empty() && m_queuedBackground.empty(); });
}

} // namespace fnd::dispatch

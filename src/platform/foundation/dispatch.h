#pragma once
// Queues: the main queue is the Qt event loop; the global queue is one thread pool with a
// high cap (some workers wait on the network or sleep between sends); serial queues run
// their tasks one at a time, in order, on a thread of their own.

#include <QObject>
#include <QPointer>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace fnd::dispatch {

using Task = std::function<void()>;

enum class Queue { Main, Global, Background };

bool isMainThread();

// Runs task later on the main thread (inline when there is no application object).
void main(Task task);
// As main(), but the task is dropped when guard has been destroyed by then.
void main(QObject *guard, Task task);
// Runs task on the main thread and waits for it (inline when already there).
void mainSync(const Task &task);
void global(Task task);
void background(Task task);
void async(Queue queue, Task task);
// Runs task on queue after the given seconds of the current clock.
void after(double seconds, Queue queue, Task task);
// Blocks until every task queued on the global pool so far has finished (tests, shutdown).
void waitForGlobal();

// std::call_once with a plain name.
template <class F> void once(std::once_flag &flag, F &&f)
{
    std::call_once(flag, std::forward<F>(f));
}

// Tasks run one after another on a thread of the queue's own, started by the first task: a
// queue that is made at start but used later costs the start no thread.
class SerialQueue
{
public:
    explicit SerialQueue(QString name);
    ~SerialQueue();
    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    void async(Task task);
    // Runs task on the queue and waits; runs inline when called from the queue itself.
    void sync(const Task &task);
    bool isCurrent() const;
    // Waits until every task queued so far has run.
    void drain();
    const QString &name() const { return m_name; }

private:
    void run();
    QString m_name;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<Task> m_tasks;
    bool m_stop = false;
    std::thread m_thread;
    std::atomic<std::thread::id> m_threadId;
};

} // namespace fnd::dispatch

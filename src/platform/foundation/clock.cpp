/*
 * Supplies the real clock and a hand-driven one behind a single replaceable pointer. The real
 * clock posts each wait to the main thread as a Qt timer and keeps a shared flag per id, which
 * cancel() clears. The manual clock keeps its tasks sorted by due time and runs them from
 * advance(). Both call a task with their mutex released, so a task may schedule or cancel others.
 */
#include "platform/foundation/clock.h"

#include "platform/foundation/dispatch.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QTimer>

#include <atomic>
#include <cmath>

namespace fnd {

namespace {
std::atomic<Clock *> g_override{nullptr};
} // namespace

Clock &Clock::current()
{
    static SystemClock system;
    Clock *c = g_override.load();
    return c ? *c : system;
}

void Clock::setCurrent(Clock *clock)
{
    g_override.store(clock);
}

double SystemClock::now() const
{
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

quint64 SystemClock::schedule(double delaySeconds, std::function<void()> fn)
{
    auto live = std::make_shared<bool>(true);
    quint64 id;
    {
        std::lock_guard lock(m_mutex);
        id = m_next++;
        // Registered before the timer is posted, so cancel() works even while the post still waits
        // in the event loop.
        m_live[id] = live;
    }
    // Rounded up so that a wait is not cut short: 0.0004 s becomes 1 ms. Negative delays become 0,
    // and the cap of 2.0e9 still fits an int.
    const int ms = int(std::clamp(std::ceil(delaySeconds * 1000.0), 0.0, 2.0e9));
    dispatch::main([this, id, ms, live, fn = std::move(fn)]() mutable {
        QTimer::singleShot(ms, Qt::PreciseTimer, QCoreApplication::instance(),
                           [this, id, live, fn = std::move(fn)] {
                               {
                                   std::lock_guard lock(m_mutex);
                                   m_live.erase(id);
                               }
                               if (*live) fn();
                           });
    });
    return id;
}

void SystemClock::cancel(quint64 id)
{
    std::lock_guard lock(m_mutex);
    auto it = m_live.find(id);
    if (it != m_live.end()) {
        *it->second = false;
        m_live.erase(it);
    }
}

double ManualClock::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

quint64 ManualClock::schedule(double delaySeconds, std::function<void()> fn)
{
    std::lock_guard lock(m_mutex);
    const quint64 id = m_next++;
    const double due = m_now + std::max(0.0, delaySeconds);
    // The id in the key makes tasks with the same due time run in the order they were scheduled.
    m_tasks.emplace(std::make_pair(due, id), Task{due, std::move(fn)});
    return id;
}

void ManualClock::cancel(quint64 id)
{
    std::lock_guard lock(m_mutex);
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if (it->first.second == id) {
            m_tasks.erase(it);
            return;
        }
    }
}

void ManualClock::advance(double seconds)
{
    double target;
    {
        std::lock_guard lock(m_mutex);
        target = m_now + seconds;
    }
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_tasks.begin();
            if (it == m_tasks.end() || it->second.due > target) {
                m_now = target;
                return;
            }
            m_now = std::max(m_now, it->second.due);
            fn = std::move(it->second.fn);
            m_tasks.erase(it);
        }
        // The loop then looks at the first task afresh, so new ones count too: in advance(5) from
        // 100, a task due at 102 that schedules another 2 s on sees it run at 104.
        fn();
    }
}

int ManualClock::pending() const
{
    std::lock_guard lock(m_mutex);
    return int(m_tasks.size());
}

} // namespace fnd

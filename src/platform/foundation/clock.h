#pragma once
// The app's source of time. Everything that waits (retries, pacing, HUD timings, save
// intervals) asks the current clock, so tests swap in a manual clock and never sleep.

#include <QtGlobal>

#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace fnd {

class Clock
{
public:
    virtual ~Clock() = default;
    // Seconds since 1970-01-01 UTC.
    virtual double now() const = 0;
    // Calls fn once, delaySeconds from now, on the main thread (system clock) or inside
    // advance() (manual clock). Answers an id for cancel().
    virtual quint64 schedule(double delaySeconds, std::function<void()> fn) = 0;
    virtual void cancel(quint64 id) = 0;

    // The clock in force; the system clock unless a test installed another.
    static Clock &current();
    // Installs a clock (nullptr restores the system clock). The caller keeps ownership.
    static void setCurrent(Clock *clock);
};

class SystemClock final : public Clock
{
public:
    double now() const override;
    quint64 schedule(double delaySeconds, std::function<void()> fn) override;
    void cancel(quint64 id) override;

private:
    std::mutex m_mutex;
    quint64 m_next = 1;
    std::map<quint64, std::shared_ptr<bool>> m_live;
};

// A clock that moves only when told. Tasks due by the new time run inside advance(), in
// the order they fall due, on the thread that calls advance().
class ManualClock final : public Clock
{
public:
    explicit ManualClock(double start = 1.7e9) : m_now(start) {}
    double now() const override;
    quint64 schedule(double delaySeconds, std::function<void()> fn) override;
    void cancel(quint64 id) override;

    void advance(double seconds);
    // Tasks waiting to fall due.
    int pending() const;

private:
    struct Task
    {
        double due;
        std::function<void()> fn;
    };
    mutable std::mutex m_mutex;
    double m_now;
    quint64 m_next = 1;
    std::multimap<std::pair<double, quint64>, Task> m_tasks;
};

// Installs a clock for the life of a scope (tests).
class ScopedClock
{
public:
    explicit ScopedClock(Clock *clock) { Clock::setCurrent(clock); }
    ~ScopedClock() { Clock::setCurrent(nullptr); }
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;
};

} // namespace fnd

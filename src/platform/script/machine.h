#pragma once
// A script machine: one engine instance (a context group) that any number of global contexts
// share, one thread at a time. Creating one is the expensive step, so callers pool them.
//
// Every run on a machine (one evaluation or call from C++) gets a wall-clock deadline of
// timeLimit() seconds. A script still running when it passes is stopped with an exception
// that scripts cannot catch; the machine stays usable for the next run.

#include <atomic>
#include <chrono>
#include <memory>
#include <QtGlobal>

struct OpaqueJSContextGroup;
struct OpaqueJSContext;

namespace js {

// Generous enough for any honest book-source script, short enough that a looping one frees
// its worker.
constexpr double kDefaultTimeLimit = 30.0;

class Machine
{
public:
    explicit Machine(double timeLimitSeconds = kDefaultTimeLimit);
    ~Machine();
    Machine(const Machine &) = delete;
    Machine &operator=(const Machine &) = delete;

    double timeLimit() const { return m_timeLimit.load(); }
    void setTimeLimit(double seconds);

    const OpaqueJSContextGroup *group() const { return m_group; }

    // Run bookkeeping, used by Context: starts the deadline and clears the stop mark.
    void beginRun();
    // Whether the current run was stopped at its deadline.
    bool stopped() const { return m_stopped.load(); }
    const std::atomic_bool &stopFlag() const { return m_stopped; }

private:
    static bool shouldTerminate(const OpaqueJSContext *, void *machine);
    void applyLimit();

    const OpaqueJSContextGroup *m_group;
    std::atomic<double> m_timeLimit;
    std::atomic<std::chrono::steady_clock::time_point> m_deadline;
    std::atomic_bool m_stopped{false};
};

using MachinePtr = std::shared_ptr<Machine>;

} // namespace js

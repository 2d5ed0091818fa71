#pragma once
// A script machine: one engine instance (a context group) that any number of global contexts
// share, one thread at a time. Creating one is the expensive step, so callers pool them.
//
// Every run on a machine (one evaluation or call from C++) gets a wall-clock deadline of
// timeLimit() seconds and bounds on how much memory it may take. A script still running past
// its deadline, or grown past a bound, is stopped with an exception that scripts cannot catch;
// the machine stays usable for the next run. The engine asks every kCheckInterval seconds
// whether to stop, and is told again each time the answer is "go on", so limits of any length
// hold.
//
// Memory: all runs of the process share one bound. The process's resident size when the first
// script context opens while none is open is its idle size; a run is stopped once the process
// has grown kResidentGrowthLimit past it. Contexts that outlive a run (a reply's rule steps
// share one) keep what their runs made, so the bound covers what all open contexts hold and
// all runs in progress make, however the work is split into runs. It is read every
// kCheckInterval of script time and after each run. A machine whose runs took much memory
// (kReclaimAfterGrowth) has its heap collected when the context closes and the freed memory
// is handed back to the system, so the next context starts from the idle size again.
//
// The engine checks between script steps, at points of its own choosing: a collection pause or
// a big array's storage growing can put checks well over kCheckInterval apart, and a single
// step that makes one huge piece (flattening a string built by doubling, up to the engine's
// 2^31 characters) is seen only at the next check, where the run is stopped. So each machine
// running at once may add its last step past the bound; a script hoarding small pieces on one
// machine leaves the process under 512 MB above its idle size.

#include <atomic>
#include <chrono>
#include <memory>
#include <QString>

struct OpaqueJSContextGroup;
struct OpaqueJSContext;

namespace js {

// Generous enough for any honest book-source script, short enough that a looping one frees
// its worker.
constexpr double kDefaultTimeLimit = 30.0;
// How often, in script time, the engine asks whether the run should stop. A script that
// allocates as fast as it can adds about 20 MB in this time.
constexpr double kCheckInterval = 0.02;
// Growth of the process past its idle size at which scripts are stopped: far beyond what a
// page's scripts need.
constexpr double kResidentGrowthLimit = 384.0 * 1024 * 1024;
// Growth past the idle size after which a machine's heap is collected when its context closes.
constexpr double kReclaimAfterGrowth = 64.0 * 1024 * 1024;

// Why a run was stopped.
enum class Stop { None, TimeLimit, HeapLimit, ResultTooLarge };

// The user-facing text of a stop reason (empty for None); a stop also leaves it as the
// thread's limit note (fnd::noteLimit).
QString stopText(Stop reason);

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

    // Context bookkeeping: a context opening on this machine (the first one open in the
    // process notes the idle size) and closing (collecting the heap after a run that took
    // much memory).
    void contextOpened();
    void contextClosed();
    // Run bookkeeping, used by Context: starts the deadline and clears the stop mark.
    void beginRun();
    // Checks memory once more after a run returned (a single allocation can pass a bound
    // between two checks); true when the run is now stopped.
    bool checkAfterRun();
    void markStopped(Stop reason);
    // Whether the current run was stopped, and why.
    bool stopped() const { return m_stopped.load(); }
    Stop stopReason() const { return m_reason.load(); }
    const std::atomic_bool &stopFlag() const { return m_stopped; }

private:
    static bool shouldTerminate(const OpaqueJSContext *ctx, void *machine);
    void applyLimit();

    const OpaqueJSContextGroup *m_group;
    std::atomic<double> m_timeLimit;
    std::atomic<std::chrono::steady_clock::time_point> m_deadline;
    bool grewTooMuch();

    // Set when the process grew past kReclaimAfterGrowth in a run on this machine.
    std::atomic_bool m_reclaim{false};
    std::atomic_bool m_stopped{false};
    std::atomic<Stop> m_reason{Stop::None};
};

using MachinePtr = std::shared_ptr<Machine>;

} // namespace js

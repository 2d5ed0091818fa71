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
// Memory: the process's resident memory is read at the start of every run, at every check and
// after the run (kResidentGrowthLimit). The engine's heap figures cost a walk over every object
// in the heap, far too much for each of the thousands of short runs one page can make (a rule
// script runs once per item, and a heap the page's scripts fill makes every walk longer); so
// the heap is measured only in runs that last a check interval: first at that check, then at
// each later one and after the run (kHeapGrowthLimit from the first measurement).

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
// How often, in script time, the engine asks whether the run should stop.
constexpr double kCheckInterval = 0.1;
// Heap growth of a run past which it is stopped: far beyond what a page's script needs. The
// engine's own figures lag behind (they are brought up to date by its collections), so the
// process's resident memory is watched as well, with a wider bound since other work shares it.
constexpr double kHeapGrowthLimit = 256.0 * 1024 * 1024;
constexpr double kResidentGrowthLimit = 512.0 * 1024 * 1024;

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

    // Run bookkeeping, used by Context: starts the deadline, notes the memory the run starts
    // from and clears the stop mark.
    void beginRun();
    // Checks memory once more after a run returned (a single allocation can pass a bound
    // between two checks); true when the run is now stopped.
    bool checkAfterRun(const OpaqueJSContext *ctx);
    // How many times this machine measured its heap.
    quint64 heapMeasurements() const { return m_heapMeasurements.load(); }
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
    bool residentGrewTooMuch() const;
    bool grewTooMuch(const OpaqueJSContext *ctx);
    double measureHeap(const OpaqueJSContext *ctx);

    // The heap's figure at the run's first check; below zero until then.
    std::atomic<double> m_heapAtStart{-1};
    std::atomic<quint64> m_heapMeasurements{0};
    std::atomic<double> m_residentAtStart{0};
    std::atomic_bool m_stopped{false};
    std::atomic<Stop> m_reason{Stop::None};
};

using MachinePtr = std::shared_ptr<Machine>;

} // namespace js

#include "platform/script/machine.h"

#include "platform/foundation/limit_note.h"
#include "platform/script/jsc_api.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace js {

namespace {

// The process's resident memory in bytes (0 when it cannot be read). Read at every check and
// after every run, so the file stays open: reading it again from its start gives the figures of the
// moment.
double residentBytes()
{
    static const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[128];
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return 0;
    text[n] = 0;
    long pages = 0, resident = 0;
    if (std::sscanf(text, "%ld %ld", &pages, &resident) != 2) return 0;
    return double(resident) * double(sysconf(_SC_PAGESIZE));
}

// The contexts open in the process and its resident size when the first of them opened.
struct Ledger
{
    std::mutex mutex;
    int openContexts = 0;
    std::atomic<double> idleResident{0};
};

Ledger &ledger()
{
    static Ledger l;
    return l;
}

// How far the process has grown past its idle size.
double growthPastIdle()
{
    return residentBytes() - ledger().idleResident.load();
}

// Scripts are stopped at checks the engine compiles into them rather than by suspending the
// running thread with a signal: a thread suspended while another thread tears its machine down
// could leave both waiting on each other for good. The engine reads its options from the
// environment once, on its first call of any kind (a class made for the app's exports can come
// before the first machine), so this is set while the process starts and has one thread; a
// value the user set stands.
const bool pollingTraps = ::setenv("JSC_usePollingTraps", "true", 0) == 0;

} // namespace

QString stopText(Stop reason)
{
    switch (reason) {
    case Stop::None:
        return {};
    case Stop::TimeLimit:
        return QStringLiteral("js运行超时，已停止");
    case Stop::HeapLimit:
        return QStringLiteral("js占用内存过多，已停止");
    case Stop::ResultTooLarge:
        return QStringLiteral("js结果过大，已丢弃");
    }
    return {};
}

Machine::Machine(double timeLimitSeconds)
    : m_group(jsc::JSContextGroupCreate()), m_timeLimit(timeLimitSeconds),
      m_deadline(std::chrono::steady_clock::now())
{
    applyLimit();
}

Machine::~Machine()
{
    jsc::JSContextGroupClearExecutionTimeLimit(m_group);
    jsc::JSContextGroupRelease(m_group);
}

void Machine::setTimeLimit(double seconds)
{
    m_timeLimit = seconds;
    applyLimit();
}

void Machine::applyLimit()
{
    jsc::JSContextGroupSetExecutionTimeLimit(m_group, std::min(kCheckInterval, m_timeLimit.load()),
                                             &Machine::shouldTerminate, this);
}

void Machine::contextOpened()
{
    Ledger &l = ledger();
    std::lock_guard lock(l.mutex);
    if (l.openContexts++ == 0) l.idleResident = residentBytes();
}

void Machine::contextClosed()
{
    if (m_reclaim.exchange(false)) {
        // The closed context's objects are garbage now: a full collection frees them, and the
        // engine's allocator returns the emptied pages to the system at once instead of
        // keeping them for later allocations.
        JSGlobalContextRef ctx = jsc::JSGlobalContextCreateInGroup(m_group, nullptr);
        jsc::JSSynchronousGarbageCollectForDebugging(ctx);
        jsc::JSGlobalContextRelease(ctx);
        jsc::pas_scavenger_run_synchronously_now();
    }
    Ledger &l = ledger();
    std::lock_guard lock(l.mutex);
    --l.openContexts;
}

void Machine::beginRun()
{
    const auto span = std::chrono::duration<double>(m_timeLimit.load());
    m_deadline = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(span);
    m_stopped = false;
    m_reason = Stop::None;
}

void Machine::markStopped(Stop reason)
{
    if (m_stopped.exchange(true)) return;
    m_reason = reason;
    fnd::noteLimit(stopText(reason));
}

bool Machine::checkAfterRun()
{
    if (!m_stopped && grewTooMuch()) markStopped(Stop::HeapLimit);
    return m_stopped;
}

bool Machine::grewTooMuch()
{
    const double growth = growthPastIdle();
    if (growth > kReclaimAfterGrowth) m_reclaim = true;
    return growth > kResidentGrowthLimit;
}

bool Machine::shouldTerminate(JSContextRef, void *machine)
{
    auto *self = static_cast<Machine *>(machine);
    if (std::chrono::steady_clock::now() >= self->m_deadline.load()) {
        self->markStopped(Stop::TimeLimit);
        return true;
    }
    if (self->grewTooMuch()) {
        self->markStopped(Stop::HeapLimit);
        return true;
    }
    // The engine asks once per limit it was given; answering "go on" does not ask it to ask
    // again, so the limit is given anew.
    self->applyLimit();
    return false;
}

} // namespace js

#include "platform/script/machine.h"

#include "platform/foundation/limit_note.h"
#include "platform/script/jsc_api.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace js {

namespace {

double numberProperty(JSContextRef ctx, JSObjectRef object, const char *name)
{
    JSStringRef s = jsc::JSStringCreateWithUTF8CString(name);
    const double value = jsc::JSValueToNumber(ctx, jsc::JSObjectGetProperty(ctx, object, s, nullptr), nullptr);
    jsc::JSStringRelease(s);
    return std::isfinite(value) ? value : 0;
}

// The bytes the machine's heap holds now, by the engine's own figures (the objects' cells and
// the memory outside them that strings and buffers report).
double heapBytes(JSContextRef ctx)
{
    JSObjectRef stats = jsc::JSGetMemoryUsageStatistics(ctx);
    if (!stats) return 0;
    jsc::JSValueProtect(ctx, stats);
    const double bytes = std::max(numberProperty(ctx, stats, "heapSize"),
                                  numberProperty(ctx, stats, "heapCapacity"));
    jsc::JSValueUnprotect(ctx, stats);
    return bytes;
}

// The process's resident memory in bytes (0 when it cannot be read). Read at every run's start
// and end, so the file stays open: reading it again from its start gives the figures of the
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

void Machine::beginRun()
{
    const auto span = std::chrono::duration<double>(m_timeLimit.load());
    m_deadline = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(span);
    m_heapAtStart = -1;
    m_residentAtStart = residentBytes();
    m_stopped = false;
    m_reason = Stop::None;
}

void Machine::markStopped(Stop reason)
{
    if (m_stopped.exchange(true)) return;
    m_reason = reason;
    fnd::noteLimit(stopText(reason));
}

bool Machine::checkAfterRun(JSContextRef ctx)
{
    if (!m_stopped && grewTooMuch(ctx)) markStopped(Stop::HeapLimit);
    return m_stopped;
}

double Machine::measureHeap(JSContextRef ctx)
{
    ++m_heapMeasurements;
    return heapBytes(ctx);
}

bool Machine::residentGrewTooMuch() const
{
    return residentBytes() - m_residentAtStart.load() > kResidentGrowthLimit;
}

// The heap only once the run's first check has measured it.
bool Machine::grewTooMuch(JSContextRef ctx)
{
    if (residentGrewTooMuch()) return true;
    return m_heapAtStart.load() >= 0 && measureHeap(ctx) - m_heapAtStart.load() > kHeapGrowthLimit;
}

bool Machine::shouldTerminate(JSContextRef ctx, void *machine)
{
    auto *self = static_cast<Machine *>(machine);
    if (std::chrono::steady_clock::now() >= self->m_deadline.load()) {
        self->markStopped(Stop::TimeLimit);
        return true;
    }
    bool grew = false;
    if (self->m_heapAtStart.load() < 0) {
        self->m_heapAtStart = self->measureHeap(ctx);
        grew = self->residentGrewTooMuch();
    } else {
        grew = self->grewTooMuch(ctx);
    }
    if (grew) {
        self->markStopped(Stop::HeapLimit);
        return true;
    }
    // The engine asks once per limit it was given; answering "go on" does not ask it to ask
    // again, so the limit is given anew.
    self->applyLimit();
    return false;
}

} // namespace js

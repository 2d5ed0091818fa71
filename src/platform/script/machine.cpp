#include "platform/script/machine.h"

#include "platform/script/jsc_api.h"

#include <algorithm>

namespace js {

namespace {

// How often, in script time, the engine asks whether the run's deadline has passed. Short, so
// that a run past its deadline ends soon even when it re-enters the engine many times (getters
// read while converting a result, for example), each entry starting the engine's clock anew.
constexpr double kCheckInterval = 0.25;

} // namespace

Machine::Machine(double timeLimitSeconds)
    : m_group(JSContextGroupCreate()), m_timeLimit(timeLimitSeconds),
      m_deadline(std::chrono::steady_clock::now())
{
    applyLimit();
}

Machine::~Machine()
{
    JSContextGroupClearExecutionTimeLimit(m_group);
    JSContextGroupRelease(m_group);
}

void Machine::setTimeLimit(double seconds)
{
    m_timeLimit = seconds;
    applyLimit();
}

void Machine::applyLimit()
{
    JSContextGroupSetExecutionTimeLimit(m_group, std::min(kCheckInterval, m_timeLimit.load()),
                                        &Machine::shouldTerminate, this);
}

void Machine::beginRun()
{
    const auto span = std::chrono::duration<double>(m_timeLimit.load());
    m_deadline = std::chrono::steady_clock::now() +
                 std::chrono::duration_cast<std::chrono::steady_clock::duration>(span);
    m_stopped = false;
}

bool Machine::shouldTerminate(JSContextRef, void *machine)
{
    auto *self = static_cast<Machine *>(machine);
    if (std::chrono::steady_clock::now() < self->m_deadline.load()) return false;
    self->m_stopped = true;
    return true;
}

} // namespace js

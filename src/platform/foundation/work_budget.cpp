/*
 * Keeps the innermost budget in a thread-local pointer; each one remembers its predecessor, so
 * budgets must end in reverse order on their own thread.
 */
#include "platform/foundation/work_budget.h"

#include "platform/foundation/limit_note.h"

namespace fnd {

namespace {
thread_local WorkBudget *t_budget = nullptr;
}

WorkBudget::WorkBudget(qint64 units, QString limitText)
    : m_left(units), m_limitText(std::move(limitText)), m_outer(t_budget)
{
    t_budget = this;
}

WorkBudget::~WorkBudget()
{
    t_budget = m_outer;
}

bool WorkBudget::charge(qint64 units)
{
    WorkBudget *budget = t_budget;
    if (!budget) return true;
    if (budget->m_left < 0) return false;
    // With 5 units left, charging 5 passes; one more goes below zero and fails.
    budget->m_left -= units;
    if (budget->m_left >= 0) return true;
    noteLimit(budget->m_limitText);
    return false;
}

bool WorkBudget::spent()
{
    return t_budget && t_budget->m_left < 0;
}

} // namespace fnd

#pragma once
// A bound on the work one task does on its thread, for steps deep inside it that cannot be
// told otherwise. The task arms a budget for its span; the steps under it charge what they do
// (nodes copied, XPath steps taken, characters of text made) and give up once it is spent,
// leaving the budget's text as the thread's limit note (fnd::noteLimit). With no budget armed
// every charge is granted. Budgets nest: an inner one replaces the outer one until it ends.

#include <QString>

namespace fnd {

class WorkBudget
{
public:
    WorkBudget(qint64 units, QString limitText);
    ~WorkBudget();
    WorkBudget(const WorkBudget &) = delete;
    WorkBudget &operator=(const WorkBudget &) = delete;

    // Charges the calling thread's budget; false once it is spent (and ever after, until the
    // budget ends).
    static bool charge(qint64 units);
    // Whether the calling thread's budget is spent (false with none armed).
    static bool spent();

private:
    qint64 m_left;
    QString m_limitText;
    WorkBudget *m_outer;
};

} // namespace fnd

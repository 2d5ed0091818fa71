#pragma once
// The script runner: runs book-source scripts on pooled script machines.
//
// Every run gets a fresh global context, so no global survives from one run to the next; the
// machines under the contexts are pooled (creating one is the expensive step) unless
// "useJSVMachineCache" turns the pool off. The pool never shrinks: it holds as many machines as
// runs were ever in progress at once, and hands out the most recently returned one first.
//
// A run ends at the machines' time limit (30 s); a stopped script counts as one that threw:
// no value and no error text. Exceptions are never reported either.
//
// Safe from any thread: the lists are changed under the runner's lock, scripts run outside it,
// and a machine is lent to one run at a time.

#include "platform/foundation/value.h"
#include "platform/script/context.h"

#include <mutex>
#include <vector>

class LCJSExecute
{
public:
    // The pool is on unless the remote configuration's "useJSVMachineCache" is false.
    LCJSExecute();
    explicit LCJSExecute(bool useJSVMachineCache);

    // A new context: on the last idle machine (which becomes busy) or on a new busy machine;
    // with the pool off, on a machine of its own.
    std::shared_ptr<js::Context> contextBegin();
    // Closes the context and gives its machine back to the idle list (pool on; nothing
    // otherwise).
    void contextEnd(const std::shared_ptr<js::Context> &context);

    // Evaluates the script in a new context and calls its global function with the arguments.
    // The function's result converted, or nil; *error gets "js函数名或脚本为空" or
    // "找不到js函数:<name>" and nothing else.
    fnd::Value execute(const QString &functionName, const QString &script,
                       const fnd::Array &arguments, QString *error);

    bool useJSVMachineCache() const { return m_useJSVMachineCache; }
    std::vector<js::MachinePtr> arrIdleMachine() const;
    std::vector<js::MachinePtr> arrBusyMachine() const;

    // The time limit of runs on machines made from now on and of idle ones (tests shorten it).
    void setTimeLimit(double seconds);

private:
    js::MachinePtr newMachine() const;

    mutable std::mutex m_mutex;
    std::vector<js::MachinePtr> m_arrIdleMachine;
    std::vector<js::MachinePtr> m_arrBusyMachine;
    const bool m_useJSVMachineCache;
    double m_timeLimit = js::kDefaultTimeLimit;
};

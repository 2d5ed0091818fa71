#include "engine/script/LCJSExecute.h"

#include "core/config/LCLocalConfigBase.h"
#include "engine/script/ScriptExports.h"

#include <algorithm>

LCJSExecute::LCJSExecute()
    : LCJSExecute(
          LCLocalConfigBase::sharedInstance().getBool(QStringLiteral("useJSVMachineCache"), true))
{
}

LCJSExecute::LCJSExecute(bool useJSVMachineCache) : m_useJSVMachineCache(useJSVMachineCache) {}

js::MachinePtr LCJSExecute::newMachine() const
{
    // Installing the classes starts the script engine, which the app's start never needs:
    // it waits for the first script.
    installScriptExports();
    std::lock_guard lock(m_mutex);
    return std::make_shared<js::Machine>(m_timeLimit);
}

std::shared_ptr<js::Context> LCJSExecute::contextBegin()
{
    if (!m_useJSVMachineCache) return std::make_shared<js::Context>(newMachine());
    js::MachinePtr machine;
    {
        std::lock_guard lock(m_mutex);
        if (!m_arrIdleMachine.empty()) {
            machine = m_arrIdleMachine.back();
            m_arrIdleMachine.pop_back();
            m_arrBusyMachine.push_back(machine);
        }
    }
    if (!machine) {
        machine = newMachine();
        std::lock_guard lock(m_mutex);
        m_arrBusyMachine.push_back(machine);
    }
    return std::make_shared<js::Context>(machine);
}

void LCJSExecute::contextEnd(const std::shared_ptr<js::Context> &context)
{
    if (!m_useJSVMachineCache || !context) return;
    // The machine may go to another thread's run next; nothing of this one may touch it then.
    context->close();
    std::lock_guard lock(m_mutex);
    auto it = std::find(m_arrBusyMachine.begin(), m_arrBusyMachine.end(), context->machine());
    if (it == m_arrBusyMachine.end()) return;
    m_arrIdleMachine.push_back(*it);
    m_arrBusyMachine.erase(it);
}

fnd::Value LCJSExecute::execute(const QString &functionName, const QString &script,
                                const fnd::Array &arguments, QString *error)
{
    if (functionName.isEmpty() || script.isEmpty()) {
        if (error) *error = QStringLiteral("js函数名或脚本为空");
        return {};
    }
    const std::shared_ptr<js::Context> context = contextBegin();
    fnd::Value value;
    // A script stopped at the time limit has had its run; it is not given a second one for the
    // call.
    if (!context->evaluate(script).stopped) {
        if (context->hasGlobal(functionName))
            value = context->call(functionName, arguments.items()).value;
        else if (error)
            *error = QStringLiteral("找不到js函数:%1").arg(functionName);
    }
    contextEnd(context);
    return value;
}

std::vector<js::MachinePtr> LCJSExecute::arrIdleMachine() const
{
    std::lock_guard lock(m_mutex);
    return m_arrIdleMachine;
}

std::vector<js::MachinePtr> LCJSExecute::arrBusyMachine() const
{
    std::lock_guard lock(m_mutex);
    return m_arrBusyMachine;
}

void LCJSExecute::setTimeLimit(double seconds)
{
    std::lock_guard lock(m_mutex);
    m_timeLimit = seconds;
    for (const js::MachinePtr &m : m_arrIdleMachine)
        m->setTimeLimit(seconds);
}

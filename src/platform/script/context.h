#pragma once
// A global script context on a machine. Every context starts with a fresh global object, so
// nothing a script defines survives into another context. A context is itself a native
// object, so a caller can park it in a record between the steps that share it.
//
// Exceptions never cross into C++: evaluate() and call() report them in the Result. A run
// stopped at one of the machine's limits (time, heap growth, result size) reports as a thrown
// exception with stopped set and the reason. A run stopped at the memory bound closes its
// context: what the context's scripts kept goes back to the system at once, so that other
// contexts' runs are not stopped for it as well.

#include "platform/foundation/value.h"
#include "platform/script/exports.h"
#include "platform/script/machine.h"

struct OpaqueJSContext;

namespace js {

struct Result
{
    fnd::Value value;     // the converted result; nil when the script threw
    bool threw = false;   // an exception ended the run (the time limit included)
    bool stopped = false; // the run was ended at one of the machine's limits
    Stop stopReason = Stop::None;
    QString exception; // the exception's text
};

class Context final : public fnd::Object
{
public:
    explicit Context(MachinePtr machine);
    ~Context() override;
    Context(const Context &) = delete;
    Context &operator=(const Context &) = delete;

    QString typeName() const override { return QStringLiteral("JSContext"); }
    const MachinePtr &machine() const { return m_machine; }

    // Runs a script; the value of its last statement comes back converted.
    Result evaluate(const QString &script);
    // Whether the global of that name holds anything but undefined or null.
    bool hasGlobal(const QString &name) const;
    bool isFunction(const QString &name) const;
    // Calls the global of that name with the arguments converted in order. A global that is
    // not a function makes the call throw, as it would in a script.
    Result call(const QString &name, const Args &args);

    fnd::Value global(const QString &name);
    void setGlobal(const QString &name, const fnd::Value &value);

    // Lets go of the global object before the machine is lent to someone else; afterwards
    // scripts throw, globals read as nil and setGlobal() does nothing.
    void close();
    bool isClosed() const { return !m_ctx; }

private:
    void closeIfOverMemory(const Result &r);

    MachinePtr m_machine;
    OpaqueJSContext *m_ctx;
};

using ContextPtr = std::shared_ptr<Context>;

} // namespace js

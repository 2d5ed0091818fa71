/*
 * Runs scripts in one global context and turns what comes back into a Result. evaluate() and
 * call() take the same path: refuse when closed, begin a run on the machine, watch its stop flag,
 * enter the engine, let finish() judge the outcome, and close the context if the memory bound
 * ended the run. A null m_ctx is the sign of a closed context, and the methods that touch the
 * engine test it first.
 */
#include "platform/script/context.h"

#include "platform/script/convert.h"

namespace js {

namespace {

JSValueRef globalRef(JSContextRef ctx, const QString &name)
{
    detail::ScriptString s(name);
    return jsc::JSObjectGetProperty(ctx, jsc::JSContextGetGlobalObject(ctx), s, nullptr);
}

bool isNothing(JSContextRef ctx, JSValueRef v)
{
    return !v || jsc::JSValueIsUndefined(ctx, v) || jsc::JSValueIsNull(ctx, v);
}

Result stoppedResult(const Machine &machine)
{
    Result r;
    r.threw = true;
    r.stopped = true;
    r.stopReason = machine.stopReason();
    r.exception = stopText(r.stopReason);
    return r;
}

// A limit takes precedence over an exception: the machine is asked first, so a stopped run reports
// the limit's text and not what the engine threw.
Result finish(JSContextRef ctx, Machine &machine, JSValueRef value, JSValueRef exception)
{
    if (machine.checkAfterRun()) return stoppedResult(machine);
    Result r;
    if (exception || !value) {
        r.threw = true;
        if (exception) r.exception = detail::toQString(ctx, exception);
        return r;
    }
    bool tooLarge = false;
    r.value = detail::fromScript(ctx, value, &tooLarge);
    // fromScript() gave nil here, which alone would look like a script that returned undefined;
    // marking the machine makes the reason reach the caller.
    if (tooLarge) machine.markStopped(Stop::ResultTooLarge);
    // Stopped while its result was read: counts as thrown.
    if (machine.stopped()) return stoppedResult(machine);
    return r;
}

Result closedResult()
{
    Result r;
    r.threw = true;
    r.exception = QStringLiteral("Error: the context was closed");
    return r;
}

} // namespace

Context::Context(MachinePtr machine)
    : m_machine(std::move(machine)),
      m_ctx(jsc::JSGlobalContextCreateInGroup(m_machine->group(), nullptr))
{
    m_machine->contextOpened();
}

Context::~Context()
{
    close();
}

// May be called repeatedly, by the owner, after a memory stop and from the destructor; the null
// test keeps contextClosed() to one call for the contextOpened() of the constructor.
void Context::close()
{
    if (!m_ctx) return;
    jsc::JSGlobalContextRelease(m_ctx);
    m_ctx = nullptr;
    m_machine->contextClosed();
}

Result Context::evaluate(const QString &script)
{
    if (!m_ctx) return closedResult();
    m_machine->beginRun();
    // Has to outlive finish(), because reading the result there watches this flag too.
    detail::RunScope scope(m_machine->stopFlag());
    detail::ScriptString source(script);
    JSValueRef exception = nullptr;
    JSValueRef value = jsc::JSEvaluateScript(m_ctx, source, nullptr, nullptr, 1, &exception);
    Result r = finish(m_ctx, *m_machine, value, exception);
    // Comes last, since finish() still needs the context to convert the value.
    closeIfOverMemory(r);
    return r;
}

void Context::closeIfOverMemory(const Result &r)
{
    if (r.stopReason == Stop::HeapLimit) close();
}

bool Context::hasGlobal(const QString &name) const
{
    return m_ctx && !isNothing(m_ctx, globalRef(m_ctx, name));
}

bool Context::isFunction(const QString &name) const
{
    if (!m_ctx) return false;
    JSValueRef v = globalRef(m_ctx, name);
    JSObjectRef obj =
        v && jsc::JSValueIsObject(m_ctx, v) ? jsc::JSValueToObject(m_ctx, v, nullptr) : nullptr;
    return obj && jsc::JSObjectIsFunction(m_ctx, obj);
}

Result Context::call(const QString &name, const Args &args)
{
    if (!m_ctx) return closedResult();
    m_machine->beginRun();
    detail::RunScope scope(m_machine->stopFlag());
    JSValueRef fn = globalRef(m_ctx, name);
    JSObjectRef fnObject =
        fn && jsc::JSValueIsObject(m_ctx, fn) ? jsc::JSValueToObject(m_ctx, fn, nullptr) : nullptr;
    if (!fnObject || !jsc::JSObjectIsFunction(m_ctx, fnObject)) {
        Result r;
        r.threw = true;
        r.exception = QStringLiteral("TypeError: %1 is not a function").arg(name);
        return r;
    }
    // The converted arguments live only in this vector, where the collector does not look, so
    // each is protected until the call returns.
    std::vector<JSValueRef> argv;
    argv.reserve(args.size());
    for (const fnd::Value &a : args) {
        argv.push_back(detail::toScript(m_ctx, a));
        jsc::JSValueProtect(m_ctx, argv.back());
    }
    JSValueRef exception = nullptr;
    JSValueRef value =
        jsc::JSObjectCallAsFunction(m_ctx, fnObject, nullptr, argv.size(), argv.data(), &exception);
    Result r = finish(m_ctx, *m_machine, value, exception);
    // Must precede closeIfOverMemory(), which may set m_ctx to null.
    for (JSValueRef a : argv)
        jsc::JSValueUnprotect(m_ctx, a);
    closeIfOverMemory(r);
    return r;
}

fnd::Value Context::global(const QString &name)
{
    if (!m_ctx) return {};
    // Reading a property can run a getter, so this counts as a run as well.
    m_machine->beginRun();
    detail::RunScope scope(m_machine->stopFlag());
    return detail::fromScript(m_ctx, globalRef(m_ctx, name));
}

void Context::setGlobal(const QString &name, const fnd::Value &value)
{
    if (!m_ctx) return;
    detail::ScriptString s(name);
    jsc::JSObjectSetProperty(m_ctx, jsc::JSContextGetGlobalObject(m_ctx), s,
                             detail::toScript(m_ctx, value), kJSPropertyAttributeNone, nullptr);
}

} // namespace js

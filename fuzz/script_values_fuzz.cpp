// Script value conversion. The input is a script; whatever it evaluates to is converted to a
// value, handed back into a fresh context and converted again, which must give the same value.

#include "platform/script/context.h"
#include "script_heap.h"

#include <cmath>

namespace {

bool hasNaN(const fnd::Value &v)
{
    if (v.isDouble()) return std::isnan(v.toDouble());
    if (v.isArray())
        for (const fnd::Value &item : v.array())
            if (hasNaN(item)) return true;
    if (v.isDict())
        for (const auto &[key, item] : v.dict())
            if (hasNaN(item)) return true;
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096) return 0;
    // Kept for the life of the process: the engine's teardown at exit runs standard-library code
    // built without type information, which the vptr check would misreport.
    static const js::MachinePtr &machine = *new js::MachinePtr(std::make_shared<js::Machine>(0.05));
    const QString script = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const fnd::Value value = js::Context(machine).evaluate(script).value;
    js::Context second(machine);
    second.setGlobal("v", value);
    const js::Result back = second.evaluate("v");
    if (!back.stopped && !(back.value == value) && !hasNaN(value)) __builtin_trap();
    return 0;
}

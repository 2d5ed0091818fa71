#include "platform/foundation/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const fnd::Value v = fnd::json::parse(bytes);
    if (!v.isNil()) {
        // What we read we must be able to write and read back equal.
        const fnd::Value back = fnd::json::parse(fnd::json::write(v));
        if (!(back == v) && !v.isNumber()) __builtin_trap();
    }
    return 0;
}

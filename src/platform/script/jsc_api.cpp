// The script engine's library, opened on first use (jsc_api.h).

#include "platform/script/jsc_api.h"

#include "platform/foundation/opened_library.h"

namespace jsc {
#define QUORVEL_JSC_FORWARD(ret, name, params, args)                                          \
    QUORVEL_OPENED_FUNCTION("libjavascriptcoregtk-4.1.so.0", ret, name, params, args)
QUORVEL_JSC_FUNCTIONS(QUORVEL_JSC_FORWARD)
#undef QUORVEL_JSC_FORWARD
} // namespace jsc

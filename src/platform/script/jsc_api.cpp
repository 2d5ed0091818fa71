// The script engine's library, opened on the first call (jsc_api.h).

#include "platform/script/jsc_api.h"

namespace jsc {
#define QUORVEL_JSC_DEFINE(ret, name, params, args)                                                \
    QUORVEL_LAZY_DEFINE(QUORVEL_JSC_LIBRARY, ret, name, params, args)
QUORVEL_JSC_FUNCTIONS(QUORVEL_JSC_DEFINE)
#undef QUORVEL_JSC_DEFINE
} // namespace jsc

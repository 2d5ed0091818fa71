// The script engine's library, opened on the first call (jsc_api.h).

#include "platform/script/jsc_api.h"

#include <cstdlib>

namespace jsc {
#define QUORVEL_JSC_DEFINE(ret, name, params, args)                                                \
    QUORVEL_LAZY_DEFINE(QUORVEL_JSC_LIBRARY, ret, name, params, args)
QUORVEL_JSC_FUNCTIONS(QUORVEL_JSC_DEFINE)
#undef QUORVEL_JSC_DEFINE

namespace {
// The engine stops scripts at checks it compiles into them rather than by suspending the
// running thread with a signal: a thread suspended while another thread tears its machine down
// could leave both waiting on each other for good. The engine reads its options from the
// environment once, on its first call of any kind, so this is set while the process starts and
// has one thread; a value the user set stands.
const bool pollingTraps = ::setenv("JSC_usePollingTraps", "true", 0) == 0;
} // namespace
} // namespace jsc

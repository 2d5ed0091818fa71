// The libplist library, opened on first use (plist_api.h).

#include "platform/foundation/plist_api.h"

#include "platform/foundation/opened_library.h"

namespace libplist {

namespace {
// The library name a link would have recorded.
constexpr const char *kLibrary = "libplist-2.0.so.3";
} // namespace

#define QUORVEL_PLIST_FORWARD(ret, name, params, args) QUORVEL_OPENED_FUNCTION(kLibrary, ret, name, params, args)
QUORVEL_PLIST_FUNCTIONS(QUORVEL_PLIST_FORWARD)
#undef QUORVEL_PLIST_FORWARD

} // namespace libplist

// The SQLite library, opened on first use (sqlite_api.h).

#include "storage/database/sqlite_api.h"

#include "platform/foundation/opened_library.h"

namespace sqlite {

namespace {
// The library name a link would have recorded.
constexpr const char *kLibrary = "libsqlite3.so.0";
} // namespace

#define QUORVEL_SQLITE_FORWARD(ret, name, params, args) QUORVEL_OPENED_FUNCTION(kLibrary, ret, name, params, args)
QUORVEL_SQLITE_FUNCTIONS(QUORVEL_SQLITE_FORWARD)
#undef QUORVEL_SQLITE_FORWARD

} // namespace sqlite

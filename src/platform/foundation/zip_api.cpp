// libzip, opened on first use (zip_api.h).

#include "platform/foundation/zip_api.h"

#include "platform/foundation/opened_library.h"

namespace libzip {
#define QUORVEL_ZIP_FORWARD(ret, name, params, args) QUORVEL_OPENED_FUNCTION("libzip.so.4", ret, name, params, args)
QUORVEL_ZIP_FUNCTIONS(QUORVEL_ZIP_FORWARD)
#undef QUORVEL_ZIP_FORWARD
} // namespace libzip

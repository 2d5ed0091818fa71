// libcrypto, opened on first use (crypto_api.h).

#include "platform/foundation/crypto_api.h"

#include "platform/foundation/opened_library.h"

namespace libcrypto {
#define QUORVEL_CRYPTO_FORWARD(ret, name, params, args) QUORVEL_OPENED_FUNCTION("libcrypto.so.3", ret, name, params, args)
QUORVEL_CRYPTO_FUNCTIONS(QUORVEL_CRYPTO_FORWARD)
#undef QUORVEL_CRYPTO_FORWARD
} // namespace libcrypto

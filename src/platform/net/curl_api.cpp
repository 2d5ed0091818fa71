// The curl library, opened on the first call (curl_api.h).

#include "platform/net/curl_api.h"

namespace curl {

// The header's function list drives this macro, so a function added there gets its definition here
// without another edit.
#define QUORVEL_CURL_DEFINE(ret, name, params, args)                                               \
    QUORVEL_LAZY_DEFINE(QUORVEL_CURL_LIBRARY, ret, name, params, args)
QUORVEL_CURL_FUNCTIONS(QUORVEL_CURL_DEFINE)
#undef QUORVEL_CURL_DEFINE

SetOption setOptionFunction()
{
    // Looked up once, on the first call. The cast keeps the variadic type because some platforms
    // pass variadic arguments differently from fixed ones.
    static const auto function =
        reinterpret_cast<SetOption>(QUORVEL_LAZY_ADDRESS(QUORVEL_CURL_LIBRARY, curl_easy_setopt));
    return function;
}

GetInfo getInfoFunction()
{
    static const auto function =
        reinterpret_cast<GetInfo>(QUORVEL_LAZY_ADDRESS(QUORVEL_CURL_LIBRARY, curl_easy_getinfo));
    return function;
}

SetMultiOption setMultiOptionFunction()
{
    static const auto function = reinterpret_cast<SetMultiOption>(
        QUORVEL_LAZY_ADDRESS(QUORVEL_CURL_LIBRARY, curl_multi_setopt));
    return function;
}

} // namespace curl

// The curl library, opened on first use (curl_api.h).

#include "platform/net/curl_api.h"

#include "platform/foundation/opened_library.h"

namespace curl {

namespace {
// The library name a link would have recorded.
constexpr const char *kLibrary = "libcurl.so.4";
} // namespace

#define QUORVEL_CURL_FORWARD(ret, name, params, args) QUORVEL_OPENED_FUNCTION(kLibrary, ret, name, params, args)
QUORVEL_CURL_FUNCTIONS(QUORVEL_CURL_FORWARD)
#undef QUORVEL_CURL_FORWARD

SetOption setOptionFunction()
{
    static const auto function = reinterpret_cast<SetOption>(fnd::openedLibraryFunction(kLibrary, "curl_easy_setopt"));
    return function;
}

GetInfo getInfoFunction()
{
    static const auto function = reinterpret_cast<GetInfo>(fnd::openedLibraryFunction(kLibrary, "curl_easy_getinfo"));
    return function;
}

} // namespace curl

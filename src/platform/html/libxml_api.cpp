// The libxml2 library, opened on first use (libxml_api.h).

#include "platform/html/libxml_api.h"

#include "platform/foundation/opened_library.h"

namespace libxml {

namespace {
// The library name a link would have recorded.
constexpr const char *kLibrary = "libxml2.so.2";
} // namespace

#define QUORVEL_LIBXML_FORWARD(ret, name, params, args) QUORVEL_OPENED_FUNCTION(kLibrary, ret, name, params, args)
QUORVEL_LIBXML_FUNCTIONS(QUORVEL_LIBXML_FORWARD)
#undef QUORVEL_LIBXML_FORWARD

void freeMemory(void *memory)
{
    // xmlFree is the library's variable holding its deallocator, which a program may
    // replace: it is read each time.
    static const auto deallocator = static_cast<xmlFreeFunc *>(fnd::openedLibraryFunction(kLibrary, "xmlFree"));
    (*deallocator)(memory);
}

} // namespace libxml

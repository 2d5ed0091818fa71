// Opening the script engine's library on first use (jsc_api.h).

#include "platform/script/jsc_api.h"

#include <QtGlobal>

#include <dlfcn.h>

namespace {

// The development package's library name, the one a link would have recorded.
constexpr const char *kLibrary = "libjavascriptcoregtk-4.1.so.0";

struct Api
{
#define QUORVEL_JSC_POINTER(ret, name, params, args) decltype(&::name) name = nullptr;
    QUORVEL_JSC_FUNCTIONS(QUORVEL_JSC_POINTER)
#undef QUORVEL_JSC_POINTER
};

Api load()
{
    // The library is a declared dependency of the program, as it was when linked: without
    // it the program cannot run scripts at all.
    void *library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        qFatal("cannot open the script engine: %s", dlerror());
    Api api;
#define QUORVEL_JSC_RESOLVE(ret, name, params, args)                                          \
    api.name = reinterpret_cast<decltype(api.name)>(dlsym(library, #name));                  \
    if (!api.name)                                                                            \
        qFatal("the script engine lacks %s", #name);
    QUORVEL_JSC_FUNCTIONS(QUORVEL_JSC_RESOLVE)
#undef QUORVEL_JSC_RESOLVE
    return api;
}

const Api &api()
{
    static const Api loaded = load();
    return loaded;
}

} // namespace

namespace jsc {
#define QUORVEL_JSC_FORWARD(ret, name, params, args)                                          \
    ret name params { return api().name args; }
QUORVEL_JSC_FUNCTIONS(QUORVEL_JSC_FORWARD)
#undef QUORVEL_JSC_FORWARD
} // namespace jsc

#include "platform/foundation/opened_library.h"

#include <QtGlobal>

#include <dlfcn.h>

namespace fnd {

void *openedLibraryFunction(const char *soname, const char *name)
{
    // dlopen hands out the one copy of a library already open (counting the calls): opening
    // once per function costs a lookup, and a library linked anyway (the sanitizer builds
    // link these libraries, see cmake/QuorvelTargets.cmake) is not loaded twice.
    void *library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        qFatal("cannot open %s: %s", soname, dlerror());
    void *function = dlsym(library, name);
    if (!function)
        qFatal("%s lacks %s", soname, name);
    return function;
}

} // namespace fnd

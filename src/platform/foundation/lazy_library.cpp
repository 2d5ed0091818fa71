#include "platform/foundation/lazy_library.h"

#if QUORVEL_LAZY_LIBS

#include <QtGlobal>

#include <dlfcn.h>

namespace fnd {

void *lazyLibraryFunction(const char *soname, const char *name)
{
    // dlopen hands out the one copy of a library already open (counting the calls): opening
    // once per function costs a lookup, and a library that something else linked is not
    // loaded twice.
    void *library = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) qFatal("cannot open %s: %s", soname, dlerror());
    void *function = dlsym(library, name);
    if (!function) qFatal("%s lacks %s", soname, name);
    return function;
}

} // namespace fnd

#endif

#pragma once
// Libraries opened the first time the program calls them instead of with the program.
// libcurl (with its TLS, HTTP/2 and name libraries) and JavaScriptCore made up most of what
// loading the libraries cost at start, and the first screen needs neither; every other
// library is linked as usual.
//
// A folder that calls such a library lists the functions it calls in an X macro (return
// type, name, parameters, arguments), declares them in a namespace of its own with
// QUORVEL_LAZY_DECLARE and defines them in one source file with QUORVEL_LAZY_DEFINE; callers
// write that namespace's name before the call. CMake gives the library's file name (the
// SONAME of the library the build found, see quorvel_lazy_library) as a string macro.
//
// QUORVEL_LAZY_LIBS=0 (the CMake option of the same name) links these libraries too: the
// namespace then names the library's own functions and nothing is opened.

#ifndef QUORVEL_LAZY_LIBS
#error "the target's CMake sets QUORVEL_LAZY_LIBS through quorvel_lazy_library or quorvel_lazy_mode"
#endif

#if QUORVEL_LAZY_LIBS

namespace fnd {

// The function `name` of the library `soname`, the library opened the first time. The
// library is a declared dependency of the program: a library or function that is missing
// ends the program with a message saying which.
void *lazyLibraryFunction(const char *soname, const char *name);

} // namespace fnd

#define QUORVEL_LAZY_DECLARE(ret, name, params, args) ret name params;
// Defines `ret name params` forwarding to the library function `::name`, looked up once.
#define QUORVEL_LAZY_DEFINE(soname, ret, name, params, args)                                       \
    ret name params                                                                                \
    {                                                                                              \
        static const auto function =                                                               \
            reinterpret_cast<decltype(&::name)>(QUORVEL_LAZY_ADDRESS(soname, name));               \
        return function args;                                                                      \
    }
// The address of the library function `name`, for the few that a forwarder cannot pass on
// (variadic ones); callers keep it.
#define QUORVEL_LAZY_ADDRESS(soname, name) ::fnd::lazyLibraryFunction(soname, #name)

#else

#define QUORVEL_LAZY_DECLARE(ret, name, params, args) using ::name;
#define QUORVEL_LAZY_DEFINE(soname, ret, name, params, args)
#define QUORVEL_LAZY_ADDRESS(soname, name) reinterpret_cast<void *>(&::name)

#endif

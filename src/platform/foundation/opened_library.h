#pragma once
// Libraries the program calls but does not link. Loading them with the program made up much
// of every start (their own dependencies, relocations and set-up) though a start needs none
// of them: each is opened the first time one of its functions is called.
//
// A folder that calls such a library lists the functions it uses with their signatures and
// defines, for each, a function of the same name and signature in a namespace of its own
// with QUORVEL_OPENED_FUNCTION; callers write that namespace's name before the call.

namespace fnd {

// The function `name` of the library `soname` (the name a link would have recorded), the
// library opened the first time. The library is a declared dependency of the program: a
// library or function that is missing ends the program with a message saying which.
void *openedLibraryFunction(const char *soname, const char *name);

} // namespace fnd

// Defines `ret name params` forwarding to the library function `::name`, looked up once.
#define QUORVEL_OPENED_FUNCTION(soname, ret, name, params, args)                                    \
    ret name params                                                                                 \
    {                                                                                               \
        static const auto function =                                                                \
            reinterpret_cast<decltype(&::name)>(::fnd::openedLibraryFunction(soname, #name));       \
        return function args;                                                                       \
    }

#pragma once
// The curl API as this folder uses it. The library is opened on the first call
// (platform/foundation/lazy_library.h), on the client's event thread: this folder calls it
// through the functions of namespace curl below, one for each library function it calls, of
// the same name and signature.

// The header's checking macros carry the library functions' own names.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include "platform/foundation/lazy_library.h"

// Return type, name, parameters and arguments of each library function called.
#define QUORVEL_CURL_FUNCTIONS(X)                                                                  \
    X(CURLcode, curl_global_init, (long flags), (flags))                                           \
    X(CURL *, curl_easy_init, (void), ())                                                          \
    X(void, curl_easy_cleanup, (CURL * easy), (easy))                                              \
    X(curl_slist *, curl_slist_append, (curl_slist * list, const char *line), (list, line))        \
    X(void, curl_slist_free_all, (curl_slist * list), (list))                                      \
    X(CURLM *, curl_multi_init, (void), ())                                                        \
    X(CURLMcode, curl_multi_cleanup, (CURLM * multi), (multi))                                     \
    X(CURLMcode, curl_multi_add_handle, (CURLM * multi, CURL * easy), (multi, easy))               \
    X(CURLMcode, curl_multi_remove_handle, (CURLM * multi, CURL * easy), (multi, easy))            \
    X(CURLMcode, curl_multi_perform, (CURLM * multi, int *running), (multi, running))              \
    X(CURLMcode, curl_multi_poll,                                                                  \
      (CURLM * multi, curl_waitfd extra[], unsigned count, int timeoutMs, int *ready),             \
      (multi, extra, count, timeoutMs, ready))                                                     \
    X(CURLMcode, curl_multi_wakeup, (CURLM * multi), (multi))                                      \
    X(CURLMcode, curl_multi_timeout, (CURLM * multi, long *ms), (multi, ms))                       \
    X(CURLMsg *, curl_multi_info_read, (CURLM * multi, int *left), (multi, left))

namespace curl {

QUORVEL_CURL_FUNCTIONS(QUORVEL_LAZY_DECLARE)

// The three functions taking one argument of the option's type after the option.
using SetOption = CURLcode (*)(CURL *, CURLoption, ...);
using GetInfo = CURLcode (*)(CURL *, CURLINFO, ...);
using SetMultiOption = CURLMcode (*)(CURLM *, CURLMoption, ...);
SetOption setOptionFunction();
GetInfo getInfoFunction();
SetMultiOption setMultiOptionFunction();

template <typename T> CURLcode curl_easy_setopt(CURL *easy, CURLoption option, T value)
{
    return setOptionFunction()(easy, option, value);
}

template <typename T> CURLcode curl_easy_getinfo(CURL *easy, CURLINFO info, T *value)
{
    return getInfoFunction()(easy, info, value);
}

template <typename T> CURLMcode curl_multi_setopt(CURLM *multi, CURLMoption option, T value)
{
    return setMultiOptionFunction()(multi, option, value);
}

} // namespace curl

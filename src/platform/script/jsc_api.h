#pragma once
// The JavaScriptCore C API as this folder uses it. The library exports the execution time
// limit of a context group, but the development package does not ship the header that
// declares it, so it is declared here with the library's own signature.

#include <JavaScriptCore/JavaScript.h>

extern "C" {
// Called when a script has run for the limit; answering true ends the script with an
// uncatchable exception, false lets it run on for another period.
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void *context);

JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback,
                                                   void *context);
JS_EXPORT void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);
}

extern "C" {
// Figures of a context's heap as an object ("heapSize", "heapCapacity", "extraMemorySize",
// "objectCount", ...), exported by the library without a header.
JS_EXPORT JSObjectRef JSGetMemoryUsageStatistics(JSContextRef ctx);
}

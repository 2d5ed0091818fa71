/*
 * Turns one table of JavaScriptCore functions into the calls this folder makes. The table macro
 * takes another macro as its argument and applies it to each entry, which holds a return type, a
 * name, a parameter list and the matching argument list. Here it is applied to declare the
 * functions in namespace jsc; jsc_api.cpp applies it again, with the library's name put in front,
 * to define them, so the two sets cannot drift apart. The types come from the engine's public
 * header and from the extra C declarations added below, which Machine needs to stop long runs and
 * to give memory back.
 */
#pragma once
// The JavaScriptCore C API as this folder uses it. The library exports the execution time
// limit of a context group, but the development package does not ship the header that
// declares it, so it is declared here with the library's own signature.
//
// The library is opened on the first call (platform/foundation/lazy_library.h): this folder
// calls it through the functions of namespace jsc below, one for each library function it
// calls, of the same name and signature.

#include "platform/foundation/lazy_library.h"

#include <JavaScriptCore/JavaScript.h>

extern "C" {
// Called when a script has run for the limit; answering true ends the script with an
// uncatchable exception, false lets it run on for another period.
typedef bool (*JSShouldTerminateCallback)(JSContextRef ctx, void *context);

// The limit is in seconds and belongs to the whole group, so it covers scripts in each context the
// group holds. Machine passes the smaller of kCheckInterval and its own time limit: 0.02 for a
// limit of 30, but 0.005 for a limit of 0.005. The group keeps the callback and the context
// pointer, and Machine passes itself as that pointer, which shouldTerminate casts back, so the
// pointer must stay valid for as long as the limit is set. Machine's callback sets the limit again
// before it answers false, otherwise the deadline and the memory bound would not be looked at
// again in that run.
JS_EXPORT void JSContextGroupSetExecutionTimeLimit(JSContextGroupRef group, double limit,
                                                   JSShouldTerminateCallback callback,
                                                   void *context);
// Takes the limit and its callback off the group. Machine's destructor calls this before it
// releases the group: a release only drops one reference, and a context still open in the group
// holds another, so the group can outlive the Machine. With the limit left in place, a script
// running there later would call shouldTerminate with a pointer to a destroyed object. Swapping
// the two calls would be wrong too, because the release may free the group.
JS_EXPORT void JSContextGroupClearExecutionTimeLimit(JSContextGroupRef group);
}

extern "C" {
// Exported by the library without a header: a full collection of the context's heap, done
// before returning, and a pass of the library's allocator that returns its free pages to the
// system.
JS_EXPORT void JSSynchronousGarbageCollectForDebugging(JSContextRef ctx);
// Takes no context because the allocator serves the whole process. Machine::contextClosed calls it
// after the collection and after releasing the temporary context it collected through; run
// earlier, it would find the pages of the dead objects still in use. The step matters because runs
// are bounded by resident size, so emptied pages the allocator kept would still count towards the
// growth allowed to later runs. It is done only when a check saw growth above 64 MB: a process
// seen 100 MB past its idle size sets the mark, one that stayed at 10 MB does not.
JS_EXPORT void pas_scavenger_run_synchronously_now(void);
}

// Return type, name, parameters and arguments of each library function called.
#define QUORVEL_JSC_FUNCTIONS(X)                                                                   \
    X(JSClassRef, JSClassCreate, (const JSClassDefinition *definition), (definition))              \
    X(JSObjectRef, JSContextGetGlobalObject, (JSContextRef ctx), (ctx))                            \
    X(void, JSContextGroupClearExecutionTimeLimit, (JSContextGroupRef group), (group))             \
    X(JSContextGroupRef, JSContextGroupCreate, (void), ())                                         \
    X(void, JSContextGroupRelease, (JSContextGroupRef group), (group))                             \
    X(void, JSContextGroupSetExecutionTimeLimit,                                                   \
      (JSContextGroupRef group, double limit, JSShouldTerminateCallback callback, void *context),  \
      (group, limit, callback, context))                                                           \
    X(JSValueRef, JSEvaluateScript,                                                                \
      (JSContextRef ctx, JSStringRef script, JSObjectRef thisObject, JSStringRef sourceURL,        \
       int startingLineNumber, JSValueRef *exception),                                             \
      (ctx, script, thisObject, sourceURL, startingLineNumber, exception))                         \
    X(JSGlobalContextRef, JSGlobalContextCreateInGroup,                                            \
      (JSContextGroupRef group, JSClassRef globalObjectClass), (group, globalObjectClass))         \
    X(void, JSGlobalContextRelease, (JSGlobalContextRef ctx), (ctx))                               \
    X(JSValueRef, JSObjectCallAsFunction,                                                          \
      (JSContextRef ctx, JSObjectRef object, JSObjectRef thisObject, size_t argumentCount,         \
       const JSValueRef arguments[], JSValueRef *exception),                                       \
      (ctx, object, thisObject, argumentCount, arguments, exception))                              \
    X(JSPropertyNameArrayRef, JSObjectCopyPropertyNames, (JSContextRef ctx, JSObjectRef object),   \
      (ctx, object))                                                                               \
    X(void *, JSObjectGetPrivate, (JSObjectRef object), (object))                                  \
    X(JSValueRef, JSObjectGetProperty,                                                             \
      (JSContextRef ctx, JSObjectRef object, JSStringRef propertyName, JSValueRef * exception),    \
      (ctx, object, propertyName, exception))                                                      \
    X(JSValueRef, JSObjectGetPropertyAtIndex,                                                      \
      (JSContextRef ctx, JSObjectRef object, unsigned propertyIndex, JSValueRef *exception),       \
      (ctx, object, propertyIndex, exception))                                                     \
    X(bool, JSObjectIsFunction, (JSContextRef ctx, JSObjectRef object), (ctx, object))             \
    X(JSObjectRef, JSObjectMake, (JSContextRef ctx, JSClassRef jsClass, void *data),               \
      (ctx, jsClass, data))                                                                        \
    X(JSObjectRef, JSObjectMakeArray,                                                              \
      (JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[],                       \
       JSValueRef *exception),                                                                     \
      (ctx, argumentCount, arguments, exception))                                                  \
    X(JSObjectRef, JSObjectMakeDate,                                                               \
      (JSContextRef ctx, size_t argumentCount, const JSValueRef arguments[],                       \
       JSValueRef *exception),                                                                     \
      (ctx, argumentCount, arguments, exception))                                                  \
    X(void, JSObjectSetProperty,                                                                   \
      (JSContextRef ctx, JSObjectRef object, JSStringRef propertyName, JSValueRef value,           \
       JSPropertyAttributes attributes, JSValueRef * exception),                                   \
      (ctx, object, propertyName, value, attributes, exception))                                   \
    X(void, JSObjectSetPropertyAtIndex,                                                            \
      (JSContextRef ctx, JSObjectRef object, unsigned propertyIndex, JSValueRef value,             \
       JSValueRef *exception),                                                                     \
      (ctx, object, propertyIndex, value, exception))                                              \
    X(size_t, JSPropertyNameArrayGetCount, (JSPropertyNameArrayRef array), (array))                \
    X(JSStringRef, JSPropertyNameArrayGetNameAtIndex,                                              \
      (JSPropertyNameArrayRef array, size_t index), (array, index))                                \
    X(void, JSPropertyNameArrayRelease, (JSPropertyNameArrayRef array), (array))                   \
    X(void, JSSynchronousGarbageCollectForDebugging, (JSContextRef ctx), (ctx))                    \
    X(JSStringRef, JSStringCreateWithCharacters, (const JSChar *chars, size_t numChars),           \
      (chars, numChars))                                                                           \
    X(JSStringRef, JSStringCreateWithUTF8CString, (const char *string), (string))                  \
    X(const JSChar *, JSStringGetCharactersPtr, (JSStringRef string), (string))                    \
    X(size_t, JSStringGetLength, (JSStringRef string), (string))                                   \
    X(void, JSStringRelease, (JSStringRef string), (string))                                       \
    X(JSType, JSValueGetType, (JSContextRef ctx, JSValueRef value), (ctx, value))                  \
    X(bool, JSValueIsArray, (JSContextRef ctx, JSValueRef value), (ctx, value))                    \
    X(bool, JSValueIsDate, (JSContextRef ctx, JSValueRef value), (ctx, value))                     \
    X(bool, JSValueIsNull, (JSContextRef ctx, JSValueRef value), (ctx, value))                     \
    X(bool, JSValueIsObject, (JSContextRef ctx, JSValueRef value), (ctx, value))                   \
    X(bool, JSValueIsObjectOfClass, (JSContextRef ctx, JSValueRef value, JSClassRef jsClass),      \
      (ctx, value, jsClass))                                                                       \
    X(bool, JSValueIsUndefined, (JSContextRef ctx, JSValueRef value), (ctx, value))                \
    X(JSValueRef, JSValueMakeBoolean, (JSContextRef ctx, bool boolean), (ctx, boolean))            \
    X(JSValueRef, JSValueMakeNull, (JSContextRef ctx), (ctx))                                      \
    X(JSValueRef, JSValueMakeNumber, (JSContextRef ctx, double number), (ctx, number))             \
    X(JSValueRef, JSValueMakeString, (JSContextRef ctx, JSStringRef string), (ctx, string))        \
    X(JSValueRef, JSValueMakeUndefined, (JSContextRef ctx), (ctx))                                 \
    X(void, JSValueProtect, (JSContextRef ctx, JSValueRef value), (ctx, value))                    \
    X(bool, JSValueToBoolean, (JSContextRef ctx, JSValueRef value), (ctx, value))                  \
    X(double, JSValueToNumber, (JSContextRef ctx, JSValueRef value, JSValueRef * exception),       \
      (ctx, value, exception))                                                                     \
    X(JSObjectRef, JSValueToObject, (JSContextRef ctx, JSValueRef value, JSValueRef * exception),  \
      (ctx, value, exception))                                                                     \
    X(JSStringRef, JSValueToStringCopy,                                                            \
      (JSContextRef ctx, JSValueRef value, JSValueRef * exception), (ctx, value, exception))       \
    X(void, JSValueUnprotect, (JSContextRef ctx, JSValueRef value), (ctx, value))                  \
    X(void, pas_scavenger_run_synchronously_now, (void), ())

namespace jsc {
// Being inside the namespace, jsc::JSStringRelease is a different function from the global
// JSStringRelease of the engine's header, and callers have to write the prefix to get the one
// declared here. A new library function needs one new table entry, which serves both this
// expansion and the one in jsc_api.cpp. Parameters and arguments each stand in parentheses so that
// their commas do not split them: JSValueMakeNumber passes four macro arguments, where without
// parentheses it would pass six. The argument names must repeat the parameter names in the same
// order, and a function without parameters is written as (void), ().
QUORVEL_JSC_FUNCTIONS(QUORVEL_LAZY_DECLARE)
} // namespace jsc

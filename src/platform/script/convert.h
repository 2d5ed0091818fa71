#pragma once
// Conversions between fnd::Value and script values (internal to platform/script).
//
// Into scripts: nil -> undefined, null -> null, booleans and numbers as such, text -> string,
// date -> Date, array -> Array, dictionary -> Object (keys in order), bytes and native objects
// -> native holder objects (see exports.h).
// Out of scripts: undefined -> nil, null -> null, numbers holding a whole value within the
// exactly representable range -> integers, other numbers -> doubles, Date -> date, arrays ->
// arrays (undefined items become null, as holes do), holder objects -> the value they hold,
// any other object -> a dictionary of its enumerable properties (undefined members left out).
//
// Scripts are untrusted, so reading a result is bounded: a cycle is cut (the repeated object
// reads as nil), nesting deeper than kMaxDepth reads as nil, an array longer than
// kMaxArrayLength reads as nil, and a result of more than kMaxNodes values or kMaxResultChars
// characters, or one whose run was stopped at a limit, reads as nil altogether. An invalid date
// reads as nil.

#include "platform/foundation/value.h"
#include "platform/script/jsc_api.h"

#include <atomic>

namespace js::detail {

constexpr int kMaxDepth = 512;
constexpr double kMaxArrayLength = 1 << 20;
constexpr qint64 kMaxNodes = 1 << 20;
// Characters of all the texts of one result: far more than any page or chapter holds.
constexpr qint64 kMaxResultChars = qint64(32) << 20;

JSValueRef toScript(JSContextRef ctx, const fnd::Value &value);
// *tooLarge (when given) is set when the result was dropped for holding more than
// kMaxResultChars characters in its texts.
fnd::Value fromScript(JSContextRef ctx, JSValueRef value, bool *tooLarge = nullptr);

QString toQString(JSStringRef s);
QString toQString(JSContextRef ctx, JSValueRef value);

// A JSStringRef owned for the life of a scope.
class ScriptString
{
public:
    explicit ScriptString(QStringView text);
    ~ScriptString() { jsc::JSStringRelease(m_s); }
    ScriptString(const ScriptString &) = delete;
    ScriptString &operator=(const ScriptString &) = delete;
    operator JSStringRef() const { return m_s; }

private:
    JSStringRef m_s;
};

// Marks the thread as inside a run whose stop flag conversions watch (native methods called by
// the script convert their arguments on the same thread).
class RunScope
{
public:
    explicit RunScope(const std::atomic_bool &stopFlag);
    ~RunScope();
    RunScope(const RunScope &) = delete;
    RunScope &operator=(const RunScope &) = delete;

private:
    const std::atomic_bool *m_previous;
};

// Native holders (exports.cpp).
JSObjectRef makeHolder(JSContextRef ctx, const fnd::Value &bytesOrObject);
// The value a holder object carries, or nullptr when obj is no holder.
const fnd::Value *holderValue(JSObjectRef obj);

} // namespace js::detail

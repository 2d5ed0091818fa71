/*
 * Copies values between the native and the script side by walking them recursively. Each top-level
 * conversion gets its own ToScript or FromScript object, whose budgets are shared by the whole
 * tree below it. Going in, whatever exceeds a bound becomes undefined and the rest is kept; coming
 * out, m_failed ends the walk and discards the whole result, while cycles and too deep or too long
 * parts are only cut. The stop flag reaches FromScript through a thread-local pointer that
 * RunScope sets.
 */
#include "platform/script/convert.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace js::detail {

namespace {

// Null outside a RunScope; conversions then run with their size bounds alone.
thread_local const std::atomic_bool *t_stopFlag = nullptr;

// 2^53: beyond it not every whole number is exact, so such numbers stay doubles.
constexpr double kMaxExactInteger = 9007199254740992.0;

class ToScript
{
public:
    explicit ToScript(JSContextRef ctx) : m_ctx(ctx) {}

    JSValueRef convert(const fnd::Value &v, int depth)
    {
        // One unit goes for each value within the depth bound, containers included. Once the
        // budget is below zero it stays there, so the values that follow turn into undefined too.
        if (depth > kMaxDepth || --m_budget < 0) return jsc::JSValueMakeUndefined(m_ctx);
        switch (v.type()) {
        case fnd::Value::Type::Nil:
            return jsc::JSValueMakeUndefined(m_ctx);
        case fnd::Value::Type::Null:
            return jsc::JSValueMakeNull(m_ctx);
        case fnd::Value::Type::Bool:
            return jsc::JSValueMakeBoolean(m_ctx, v.toBool());
        case fnd::Value::Type::Int:
        case fnd::Value::Type::Double:
        case fnd::Value::Type::Float:
            return jsc::JSValueMakeNumber(m_ctx, v.toDouble());
        case fnd::Value::Type::Text: {
            ScriptString s(v.text());
            return jsc::JSValueMakeString(m_ctx, s);
        }
        case fnd::Value::Type::Date: {
            JSValueRef ms = jsc::JSValueMakeNumber(m_ctx, v.date().secondsSince1970 * 1000.0);
            return jsc::JSObjectMakeDate(m_ctx, 1, &ms, nullptr);
        }
        case fnd::Value::Type::Array:
            return array(v.array(), depth);
        case fnd::Value::Type::Dict:
            return object(v.dict(), depth);
        case fnd::Value::Type::Bytes:
        case fnd::Value::Type::Object:
            return makeHolder(m_ctx, v);
        }
        return jsc::JSValueMakeUndefined(m_ctx);
    }

private:
    // Each item is stored as soon as it is made: the container, a local, is what keeps the
    // items alive for the collector.
    JSValueRef array(const fnd::Array &a, int depth)
    {
        JSObjectRef obj = jsc::JSObjectMakeArray(m_ctx, 0, nullptr, nullptr);
        unsigned index = 0;
        for (const fnd::Value &item : a)
            jsc::JSObjectSetPropertyAtIndex(m_ctx, obj, index++, convert(item, depth + 1), nullptr);
        return obj;
    }

    JSValueRef object(const fnd::Dict &d, int depth)
    {
        JSObjectRef obj = jsc::JSObjectMake(m_ctx, nullptr, nullptr);
        for (const auto &[key, item] : d) {
            ScriptString name(key);
            jsc::JSObjectSetProperty(m_ctx, obj, name, convert(item, depth + 1),
                                     kJSPropertyAttributeNone, nullptr);
        }
        return obj;
    }

    JSContextRef m_ctx;
    qint64 m_budget = kMaxNodes;
};

class FromScript
{
public:
    explicit FromScript(JSContextRef ctx) : m_ctx(ctx) {}

    fnd::Value run(JSValueRef v)
    {
        fnd::Value result = convert(v, 0);
        return m_failed ? fnd::Value() : result;
    }
    bool tooLarge() const { return m_tooLarge; }

private:
    bool giveUp()
    {
        // Failure is never reset, so the open array and dict loops stop at their next test and
        // unwind quickly.
        if (--m_budget < 0 || (t_stopFlag && t_stopFlag->load())) m_failed = true;
        return m_failed;
    }

    fnd::Value convert(JSValueRef v, int depth)
    {
        if (!v || giveUp()) return {};
        switch (jsc::JSValueGetType(m_ctx, v)) {
        case kJSTypeUndefined:
            return {};
        case kJSTypeNull:
            return fnd::Value::null();
        case kJSTypeBoolean:
            return jsc::JSValueToBoolean(m_ctx, v);
        case kJSTypeNumber:
            return number(jsc::JSValueToNumber(m_ctx, v, nullptr));
        case kJSTypeString:
            return text(v);
        case kJSTypeObject:
            return object(v, depth);
        default: // symbols and big integers have no counterpart
            return {};
        }
    }

    fnd::Value text(JSValueRef v)
    {
        JSStringRef s = jsc::JSValueToStringCopy(m_ctx, v, nullptr);
        if (!s) return {};
        // Measured before it is copied out: the copy of a huge text is what must not happen.
        m_chars -= qint64(jsc::JSStringGetLength(s));
        // The allowance covers the texts of a result together. With 33554432 characters to spend,
        // a first text of 20000000 leaves 13554432; a second of that size brings it to -6445568,
        // so it is not copied and the result fails.
        QString copy = m_chars < 0 ? QString() : toQString(s);
        jsc::JSStringRelease(s);
        if (m_chars < 0) m_failed = m_tooLarge = true;
        return m_failed ? fnd::Value() : fnd::Value(copy);
    }

    static fnd::Value number(double d)
    {
        // 3.0 becomes the integer 3, while 2.5, infinities and NaN stay doubles. The range test
        // also keeps the cast to qint64 within what that type can hold.
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= kMaxExactInteger)
            return qint64(d);
        return d;
    }

    fnd::Value object(JSValueRef v, int depth)
    {
        JSObjectRef obj = jsc::JSValueToObject(m_ctx, v, nullptr);
        if (!obj) return {};
        // Tested ahead of the depth and cycle bounds: a held value is returned as it is, with no
        // walk through properties.
        if (const fnd::Value *held = holderValue(obj)) return *held;
        // m_path lists just the objects being read at this moment, from the root down. An object
        // that appears twice side by side, as in {a: x, b: x}, is therefore read twice; only one
        // found inside itself reads as nil.
        if (depth >= kMaxDepth || std::find(m_path.begin(), m_path.end(), obj) != m_path.end())
            return {};
        if (jsc::JSValueIsDate(m_ctx, v)) {
            const double ms = jsc::JSValueToNumber(m_ctx, v, nullptr);
            return std::isfinite(ms) ? fnd::Value(fnd::Date{ms / 1000.0}) : fnd::Value();
        }
        m_path.push_back(obj);
        fnd::Value result = jsc::JSValueIsArray(m_ctx, v) ? array(obj, depth) : dict(obj, depth);
        m_path.pop_back();
        return result;
    }

    fnd::Value array(JSObjectRef obj, int depth)
    {
        ScriptString lengthName(u"length");
        const double length = jsc::JSValueToNumber(
            m_ctx, jsc::JSObjectGetProperty(m_ctx, obj, lengthName, nullptr), nullptr);
        // Written as a negation so that a NaN length, for which both comparisons are false, is
        // refused too.
        if (!(length >= 0 && length <= kMaxArrayLength)) return {};
        fnd::Array a;
        // The length is merely what the script claims; a sparse array can report a million items
        // and hold none, so the memory reserved up front is capped.
        a.items().reserve(std::min<size_t>(size_t(length), 4096));
        for (unsigned i = 0; i < unsigned(length) && !m_failed; ++i) {
            JSValueRef item = jsc::JSObjectGetPropertyAtIndex(m_ctx, obj, i, nullptr);
            fnd::Value converted = convert(item, depth + 1);
            a.append(converted.isNil() ? fnd::Value::null() : converted);
        }
        return a;
    }

    fnd::Value dict(JSObjectRef obj, int depth)
    {
        fnd::Dict d;
        JSPropertyNameArrayRef names = jsc::JSObjectCopyPropertyNames(m_ctx, obj);
        const size_t count = jsc::JSPropertyNameArrayGetCount(names);
        for (size_t i = 0; i < count && !m_failed; ++i) {
            JSStringRef name = jsc::JSPropertyNameArrayGetNameAtIndex(names, i);
            JSValueRef item = jsc::JSObjectGetProperty(m_ctx, obj, name, nullptr);
            d.set(toQString(name), convert(item, depth + 1));
        }
        jsc::JSPropertyNameArrayRelease(names);
        return d;
    }

    JSContextRef m_ctx;
    std::vector<JSObjectRef> m_path;
    qint64 m_budget = kMaxNodes;
    qint64 m_chars = kMaxResultChars;
    bool m_failed = false;
    bool m_tooLarge = false;
};

} // namespace

// The length is passed along, so zero characters inside the text survive.
ScriptString::ScriptString(QStringView text)
    : m_s(jsc::JSStringCreateWithCharacters(reinterpret_cast<const JSChar *>(text.utf16()),
                                            size_t(text.size())))
{
}

QString toQString(JSStringRef s)
{
    return QString(reinterpret_cast<const QChar *>(jsc::JSStringGetCharactersPtr(s)),
                   qsizetype(jsc::JSStringGetLength(s)));
}

QString toQString(JSContextRef ctx, JSValueRef value)
{
    // An object's own toString can throw; no string comes back then and the answer is empty.
    JSStringRef s = jsc::JSValueToStringCopy(ctx, value, nullptr);
    if (!s) return {};
    QString text = toQString(s);
    jsc::JSStringRelease(s);
    return text;
}

JSValueRef toScript(JSContextRef ctx, const fnd::Value &value)
{
    return ToScript(ctx).convert(value, 0);
}

fnd::Value fromScript(JSContextRef ctx, JSValueRef value, bool *tooLarge)
{
    FromScript from(ctx);
    fnd::Value result = from.run(value);
    if (tooLarge) *tooLarge = from.tooLarge();
    return result;
}

// Runs can nest when a native method called by a script starts another one. Keeping the outer flag
// lets the destructor put it back, so scopes must end in reverse order on the thread that opened
// them.
RunScope::RunScope(const std::atomic_bool &stopFlag) : m_previous(t_stopFlag)
{
    t_stopFlag = &stopFlag;
}

RunScope::~RunScope()
{
    t_stopFlag = m_previous;
}

} // namespace js::detail

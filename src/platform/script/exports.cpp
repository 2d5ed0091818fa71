/*
 * Wraps native values in script objects and routes method calls on them back to C++.
 * installExports() builds an engine class for a type and registers it; makeHolder() looks up a
 * value's class and ties a Holder to a new script object. When a script calls a method, the
 * trampoline for its position passes that index to invoke(), which finds the Holder behind this,
 * converts the arguments, runs the method and converts its result.
 */
#include "platform/script/exports.h"

#include "platform/script/convert.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace js {

QString exportName(QStringView selector)
{
    QString name;
    name.reserve(selector.size());
    bool upper = false;
    for (QChar c : selector) {
        // A colon before any letter capitalises nothing: ":a" gives "a".
        if (c == u':') {
            upper = !name.isEmpty();
            continue;
        }
        name.append(upper ? c.toUpper() : c);
        upper = false;
    }
    return name;
}

namespace detail {

namespace {

// Enough for the widest exported class; each method needs its own C entry point because the
// engine tells a static function only by the callback it calls.
constexpr size_t kMaxMethods = 64;
constexpr quint32 kHolderMagic = 0x514a5348;

struct ClassInfo
{
    QByteArray className;
    std::vector<std::pair<QByteArray, Method>> methods;
    std::vector<JSStaticFunction> statics;
    JSClassRef jsClass = nullptr;
};

// Belongs to one script object and keeps the native value alive until the engine finalizes that
// object. cls stays null for bytes and for types without exports.
struct Holder
{
    quint32 magic = kHolderMagic;
    fnd::Value value;
    const ClassInfo *cls = nullptr;
};

void finalizeHolder(JSObjectRef obj)
{
    delete static_cast<Holder *>(jsc::JSObjectGetPrivate(obj));
}

Holder *holderOf(JSObjectRef obj)
{
    auto *h = obj ? static_cast<Holder *>(jsc::JSObjectGetPrivate(obj)) : nullptr;
    return h && h->magic == kHolderMagic ? h : nullptr;
}

JSValueRef invoke(size_t index, JSContextRef ctx, JSObjectRef thisObject, size_t argc,
                  const JSValueRef argv[])
{
    const Holder *h = holderOf(thisObject);
    // A script can call a method with a this of its choosing, so the holder, its class and the
    // index are checked before use.
    if (!h || !h->cls || index >= h->cls->methods.size() ||
        !jsc::JSValueIsObjectOfClass(ctx, thisObject, h->cls->jsClass))
        return jsc::JSValueMakeUndefined(ctx);
    // A local reference keeps the object alive during the call.
    const fnd::ObjectPtr self = h->value.object();
    const Method &method = h->cls->methods[index].second;
    Args args;
    args.reserve(argc);
    for (size_t i = 0; i < argc; ++i)
        args.push_back(fromScript(ctx, argv[i]));
    fnd::Value result;
    try {
        result = method(*self, args);
    } catch (...) {
        // Never unwind through the engine's frames; a failed method answers undefined.
        result = fnd::Value();
    }
    return toScript(ctx, result);
}

template <size_t I>
JSValueRef trampoline(JSContextRef ctx, JSObjectRef, JSObjectRef thisObject, size_t argc,
                      const JSValueRef argv[], JSValueRef *)
{
    return invoke(I, ctx, thisObject, argc, argv);
}

template <size_t... I>
constexpr std::array<JSObjectCallAsFunctionCallback, sizeof...(I)>
makeTrampolines(std::index_sequence<I...>)
{
    return {&trampoline<I>...};
}

constexpr auto kTrampolines = makeTrampolines(std::make_index_sequence<kMaxMethods>());

JSClassRef makeClass(const char *name, const JSStaticFunction *statics)
{
    JSClassDefinition def{}; // all empty, as the library's kJSClassDefinitionEmpty
    def.className = name;
    def.staticFunctions = statics;
    def.finalize = &finalizeHolder;
    return jsc::JSClassCreate(&def);
}

// Installed classes live for the process: objects made from them may outlive any scope.
class Registry
{
public:
    static Registry &instance()
    {
        static Registry *r = new Registry;
        return *r;
    }

    void install(std::type_index type, ClassInfo *info)
    {
        // An entry that gets replaced is not deleted, because holders made earlier still point to
        // it.
        std::unique_lock lock(m_mutex);
        m_classes[type] = info;
    }

    const ClassInfo *find(std::type_index type) const
    {
        std::shared_lock lock(m_mutex);
        auto it = m_classes.find(type);
        return it == m_classes.end() ? nullptr : it->second;
    }

    JSClassRef opaqueClass() const { return m_opaque; }
    JSClassRef bytesClass() const { return m_bytes; }

private:
    Registry() : m_opaque(makeClass("NativeObject", nullptr)), m_bytes(makeClass("Data", nullptr))
    {
    }

    mutable std::shared_mutex m_mutex;
    std::map<std::type_index, const ClassInfo *> m_classes;
    JSClassRef m_opaque;
    JSClassRef m_bytes;
};

} // namespace

void installExports(std::type_index type, const char *className,
                    std::vector<std::pair<QString, Method>> methods)
{
    Q_ASSERT(methods.size() <= kMaxMethods);
    auto *info = new ClassInfo;
    info->className = className;
    // The assertion is gone in release builds, so the count is capped there: of 70 methods the
    // first 64 are installed.
    const size_t count = std::min(methods.size(), kMaxMethods);
    for (size_t i = 0; i < count; ++i)
        info->methods.emplace_back(methods[i].first.toUtf8(), std::move(methods[i].second));
    // Position i in methods and trampoline i belong together; invoke() relies on this match.
    for (size_t i = 0; i < count; ++i)
        info->statics.push_back(
            {info->methods[i].first.constData(), kTrampolines[i], kJSPropertyAttributeDontEnum});
    // The engine reads the table up to this null name.
    info->statics.push_back({nullptr, nullptr, 0});
    info->jsClass = makeClass(info->className.constData(), info->statics.data());
    Registry::instance().install(type, info);
}

JSObjectRef makeHolder(JSContextRef ctx, const fnd::Value &bytesOrObject)
{
    const Registry &registry = Registry::instance();
    auto *h = new Holder;
    h->value = bytesOrObject;
    JSClassRef jsClass = registry.bytesClass();
    if (bytesOrObject.isObject()) {
        const fnd::Object *obj = bytesOrObject.object().get();
        // The lookup goes by the exact dynamic type, so an object of a class derived from an
        // exported one is opaque unless that class has exports of its own.
        h->cls = obj ? registry.find(typeid(*obj)) : nullptr;
        jsClass = h->cls ? h->cls->jsClass : registry.opaqueClass();
    }
    // From here the script object owns h, and finalizeHolder() frees it.
    return jsc::JSObjectMake(ctx, jsClass, h);
}

// The pointer leads into the holder, so it lasts only as long as the script object does.
const fnd::Value *holderValue(JSObjectRef obj)
{
    const Holder *h = holderOf(obj);
    return h ? &h->value : nullptr;
}

} // namespace detail
} // namespace js

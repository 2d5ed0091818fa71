#pragma once
// Native objects in scripts. A native object (fnd::Object) whose dynamic type has exports
// installed appears in scripts as an object whose methods call into C++; objects of other
// types, and bytes, appear as opaque objects. Either kind comes back from a script as the very
// same native value, so a script can hand a document or a byte buffer on to another method.
//
// Script names follow the export rule of selectors: the parts joined, every part after the
// first with its first letter in upper case, colons removed ("set:cache:" -> setCache).
// Every export is a method, called with parentheses.

#include "platform/foundation/value.h"

#include <functional>
#include <QStringView>
#include <typeindex>
#include <utility>
#include <vector>

namespace js {

// The arguments a script passed, converted; read them with arg() so missing ones are nil.
using Args = std::vector<fnd::Value>;

inline fnd::Value arg(const Args &args, size_t i)
{
    return i < args.size() ? args[i] : fnd::Value();
}

// "log:withKey:" -> "logWithKey", "deviceId" -> "deviceId".
QString exportName(QStringView selector);

namespace detail {
using Method = std::function<fnd::Value(fnd::Object &self, const Args &args)>;
void installExports(std::type_index type, const char *className,
                    std::vector<std::pair<QString, Method>> methods);
} // namespace detail

// Collects the methods of T and installs them:
//   js::ClassExports<Tool>("Tool").method("md5Encode:", &md5).install();
template <class T> class ClassExports
{
public:
    explicit ClassExports(const char *className) : m_className(className) {}

    ClassExports &method(const char *selector, std::function<fnd::Value(T &, const Args &)> fn)
    {
        m_methods.emplace_back(exportName(QString::fromUtf8(selector)),
                               [fn = std::move(fn)](fnd::Object &self, const Args &args) {
                                   return fn(static_cast<T &>(self), args);
                               });
        return *this;
    }

    // Objects of exactly type T converted from now on carry these methods. Installing a type
    // again replaces its methods for objects converted afterwards.
    void install() { detail::installExports(typeid(T), m_className, std::move(m_methods)); }

private:
    const char *m_className;
    std::vector<std::pair<QString, detail::Method>> m_methods;
};

} // namespace js

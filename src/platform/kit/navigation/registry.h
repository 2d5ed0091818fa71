#pragma once
// Making screens and calling methods by class name, for data that names them (remote
// configuration, action items). Only registered names are reachable: a name outside the
// allow-list makes nothing and calls nothing. Properties are set by name through Qt's
// meta-object system; unknown keys are swallowed and reported to a handler.

#include "platform/foundation/value.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>

class QObject;
struct QMetaObject;

namespace kit {

class ViewController;

// An object a call by name answered, carried in a value (it does not keep it alive).
class ObjectHandle final : public fnd::Object
{
public:
    explicit ObjectHandle(QObject *object);
    QString typeName() const override { return m_className; }
    QObject *object() const { return m_object; }

private:
    QPointer<QObject> m_object;
    QString m_className;
};
// The object inside a value made by a call, or nullptr.
QObject *objectOf(const fnd::Value &value);

class Registry
{
public:
    using Factory = std::function<ViewController *()>;

    static Registry &shared();

    // Registers a screen class; T needs Q_OBJECT and a static create().
    template <class T> void registerController(const QString &className)
    {
        registerController(className, [] { return static_cast<ViewController *>(T::create()); });
    }
    void registerController(const QString &className, Factory factory);
    bool isRegistered(const QString &className) const { return m_factories.contains(className); }
    // A new screen of the class, or nullptr for a name that is not registered.
    ViewController *create(const QString &className) const;

    // Methods callable by name on objects of a class (or its subclasses): Q_INVOKABLE ones.
    void registerMethod(const QString &className, const QString &method);
    bool isCallable(const QObject *target, const QString &method) const;
    // Calls an allowed method with up to three arguments; nil when it is not allowed,
    // missing, or the arguments do not fit. An object result comes back as an ObjectHandle.
    fnd::Value invoke(QObject *target, const QString &method, const fnd::Array &args = {}) const;

    // Class-level entry points (what a class answers before there is an object, such as
    // its shared instance), callable by class and method name.
    using ClassMethod = std::function<fnd::Value(const fnd::Array &args)>;
    void registerClassMethod(const QString &className, const QString &method, ClassMethod call);
    bool isClassCallable(const QString &className, const QString &method) const;
    // Whether the name is a registered screen or has class-level entry points.
    bool isKnownClass(const QString &className) const;
    fnd::Value invokeClassMethod(const QString &className, const QString &method,
                                 const fnd::Array &args) const;

    // Sets a property by name. False (and nothing set) for an unknown key or a value that
    // does not fit the property's type. A nil value resets the property.
    static bool setValue(QObject *target, const QString &key, const fnd::Value &value);
    // Sets each entry; keys in skip are left out; unknown keys go to the handler.
    void setValues(QObject *target, const fnd::Dict &values, const QSet<QString> &skip = {}) const;
    void setUnknownKeyHandler(std::function<void(QObject *, const QString &)> handler)
    {
        m_unknownKey = std::move(handler);
    }

    // Reading a property by name: nil when there is none.
    static fnd::Value value(const QObject *target, const QString &key);

private:
    QHash<QString, Factory> m_factories;
    QHash<QString, QSet<QString>> m_methods;
    QHash<QString, QHash<QString, ClassMethod>> m_classMethods;
    std::function<void(QObject *, const QString &)> m_unknownKey;
};

} // namespace kit

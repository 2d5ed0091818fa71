/*
 * Turns class, method and property names held in data into calls on live Qt objects. The register
 * functions fill the tables, and create, invoke and invokeClassMethod look names up there,
 * answering null or nil for an absent one. Arguments pass through toVariant, which produces the
 * exact meta type a parameter or property declares, and results return through fromVariant.
 * Property access does not consult the tables: setValue and value go by the target's meta-object
 * alone.
 */
#include "platform/kit/navigation/registry.h"

#include "platform/kit/navigation/view_controller.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QVariant>

namespace kit {

namespace {

// A value as the variant of a meta type, or an invalid variant when it does not fit.
QVariant toVariant(const fnd::Value &v, QMetaType type)
{
    // An invalid result means refusal, and callers stop on it. Scalars convert loosely but not in
    // every direction: text fits a bool or an integer, while a bool does not fit a QString or a
    // Double.
    switch (type.id()) {
    case QMetaType::QString:
        return v.isText() || v.isNumber() ? QVariant(v.toString()) : QVariant();
    case QMetaType::Bool:
        return v.isBool() || v.isNumber() || v.isText() ? QVariant(v.toBool()) : QVariant();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        if (!(v.isNumber() || v.isBool() || v.isText())) return {};
        // Converted to the precise integer type, because invoke() hands the method a raw pointer
        // to this storage and the sizes must match.
        QVariant out(v.toInt());
        out.convert(type);
        return out;
    }
    case QMetaType::Double:
        return v.isNumber() || v.isText() ? QVariant(v.toDouble()) : QVariant();
    case QMetaType::Float:
        return v.isNumber() || v.isText() ? QVariant(v.toFloat()) : QVariant();
    case QMetaType::QStringList: {
        if (!v.isArray()) return {};
        QStringList list;
        const fnd::Array a = v.array();
        // Elements are turned into text one by one without a check of their kind.
        for (qsizetype i = 0; i < a.size(); ++i)
            list << a.at(i).toString();
        return list;
    }
    default:
        // These types get their ids at run time, so they cannot be case labels. A parameter
        // declared as fnd::Value takes whatever it is given, nil included.
        if (type == QMetaType::fromType<fnd::Value>()) return QVariant::fromValue(v);
        if (type == QMetaType::fromType<fnd::Dict>())
            return v.isDict() ? QVariant::fromValue(v.dict()) : QVariant();
        if (type == QMetaType::fromType<fnd::Array>())
            return v.isArray() ? QVariant::fromValue(v.array()) : QVariant();
        return {};
    }
}

fnd::Value fromVariant(const QVariant &v)
{
    if (!v.isValid()) return {};
    // The flag covers pointers to QObject subclasses too, which have ids of their own. The variant
    // stores the pointer itself, so constData() points to a pointer. A null one becomes nil
    // instead of an empty handle.
    if (v.metaType().flags() & QMetaType::PointerToQObject) {
        QObject *object = *static_cast<QObject *const *>(v.constData());
        return object ? fnd::Value(fnd::ObjectPtr(std::make_shared<ObjectHandle>(object)))
                      : fnd::Value();
    }
    if (v.metaType() == QMetaType::fromType<fnd::Value>()) return v.value<fnd::Value>();
    if (v.metaType() == QMetaType::fromType<fnd::Dict>()) return v.value<fnd::Dict>();
    if (v.metaType() == QMetaType::fromType<fnd::Array>()) return v.value<fnd::Array>();
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return v.toLongLong();
    case QMetaType::Double:
        return v.toDouble();
    case QMetaType::Float:
        return v.toFloat();
    case QMetaType::QStringList:
        return fnd::Array::fromStrings(v.toStringList());
    default:
        return v.canConvert<QString>() ? fnd::Value(v.toString()) : fnd::Value();
    }
}

} // namespace

// The class name is copied now, so typeName() still answers after the object is gone and object()
// has turned null.
ObjectHandle::ObjectHandle(QObject *object)
    : m_object(object),
      m_className(object ? QString::fromLatin1(object->metaObject()->className()) : QString())
{
}

QObject *objectOf(const fnd::Value &value)
{
    const auto handle = value.objectAs<ObjectHandle>();
    return handle ? handle->object() : nullptr;
}

Registry &Registry::shared()
{
    static Registry r;
    return r;
}

void Registry::registerController(const QString &className, Factory factory)
{
    // Registering a name again replaces its factory.
    m_factories.insert(className, std::move(factory));
}

ViewController *Registry::create(const QString &className) const
{
    auto it = m_factories.constFind(className);
    // The factory runs on each call and the registry keeps no pointer to what it makes.
    return it == m_factories.cend() ? nullptr : it.value()();
}

void Registry::registerMethod(const QString &className, const QString &method)
{
    m_methods[className].insert(method);
}

bool Registry::isCallable(const QObject *target, const QString &method) const
{
    if (!target) return false;
    // Walks up the superclasses, so a method registered for a base class is callable on its
    // subclasses. Names are compared with the class name in the meta-object, which includes the
    // namespace.
    for (const QMetaObject *m = target->metaObject(); m; m = m->superClass()) {
        auto it = m_methods.constFind(QString::fromLatin1(m->className()));
        if (it != m_methods.cend() && it->contains(method)) return true;
    }
    return false;
}

fnd::Value Registry::invoke(QObject *target, const QString &method, const fnd::Array &args) const
{
    // Three is the size of the params array below.
    if (!isCallable(target, method) || args.size() > 3) return {};
    const QMetaObject *meta = target->metaObject();
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        // The first method with this name and argument count decides. Signals and slots are passed
        // over, and when an argument does not fit, the call ends with nil without trying a later
        // overload of the same count.
        if (m.methodType() != QMetaMethod::Method || QString::fromLatin1(m.name()) != method ||
            m.parameterCount() != args.size())
            continue;
        QVariant params[3];
        for (int p = 0; p < m.parameterCount(); ++p) {
            params[p] = toVariant(args.at(p), m.parameterMetaType(p));
            if (!params[p].isValid()) return {};
        }
        // The generic arguments only point into params, which therefore has to live until the
        // invoke below. Unused positions get an empty argument, which ends the list.
        auto arg = [&](int p) {
            return p < m.parameterCount()
                       ? QGenericArgument(params[p].typeName(), params[p].constData())
                       : QGenericArgument();
        };
        QVariant result;
        const QMetaType rt = m.returnMetaType();
        // Gives the call storage of the return type to write into. For a void method the variant
        // stays invalid and comes back as nil.
        if (rt.isValid() && rt.id() != QMetaType::Void) result = QVariant(rt);
        QGenericReturnArgument ret = result.isValid()
                                         ? QGenericReturnArgument(rt.name(), result.data())
                                         : QGenericReturnArgument();
        if (!m.invoke(target, Qt::DirectConnection, ret, arg(0), arg(1), arg(2))) return {};
        return fromVariant(result);
    }
    return {};
}

void Registry::registerClassMethod(const QString &className, const QString &method,
                                   ClassMethod call)
{
    m_classMethods[className].insert(method, std::move(call));
}

bool Registry::isClassCallable(const QString &className, const QString &method) const
{
    auto it = m_classMethods.constFind(className);
    return it != m_classMethods.cend() && it->contains(method);
}

bool Registry::isKnownClass(const QString &className) const
{
    // A class may have only one of the two: a screen without class methods, or class methods
    // without a factory.
    return m_factories.contains(className) || m_classMethods.contains(className);
}

fnd::Value Registry::invokeClassMethod(const QString &className, const QString &method,
                                       const fnd::Array &args) const
{
    auto it = m_classMethods.constFind(className);
    if (it == m_classMethods.cend()) return {};
    auto call = it->constFind(method);
    return call == it->cend() ? fnd::Value() : call.value()(args);
}

bool Registry::setValue(QObject *target, const QString &key, const fnd::Value &value)
{
    if (!target) return false;
    const QMetaObject *meta = target->metaObject();
    // The lookup includes inherited properties.
    const int index = meta->indexOfProperty(key.toLatin1().constData());
    if (index < 0) return false;
    const QMetaProperty prop = meta->property(index);
    if (!prop.isWritable()) return false;
    // Nil uses the property's RESET function where it has one, otherwise it writes the type's
    // default value, such as 0 for an int or an empty QString.
    if (value.isNothing()) {
        if (prop.isResettable()) return prop.reset(target);
        return prop.write(target, QVariant(prop.metaType()));
    }
    const QVariant v = toVariant(value, prop.metaType());
    return v.isValid() && prop.write(target, v);
}

void Registry::setValues(QObject *target, const fnd::Dict &values, const QSet<QString> &skip) const
{
    if (!target) return;
    for (const QString &key : values.keys()) {
        if (skip.contains(key)) continue;
        // The handler hears of each failed set, so a read-only property or a value that does not
        // fit is reported like an unknown key. The loop then goes on with the remaining entries.
        if (!setValue(target, key, values.value(key)) && m_unknownKey) m_unknownKey(target, key);
    }
}

fnd::Value Registry::value(const QObject *target, const QString &key)
{
    if (!target) return {};
    const int index = target->metaObject()->indexOfProperty(key.toLatin1().constData());
    if (index < 0) return {};
    return fromVariant(target->metaObject()->property(index).read(target));
}

} // namespace kit

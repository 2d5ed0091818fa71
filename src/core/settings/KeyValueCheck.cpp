/*
 * Decides whether a value may be stored under a key by testing it against that key's information
 * record. The public check returns at the first rule that fails, with the reason as text, and an
 * empty optional means the value passed. A list of choices settles the matter alone; without one,
 * the bounds, the length and finally the class are tested. The class test has two steps:
 * requiredClass() derives a class name from the record, then isOfClass() tests the value against
 * it. Nothing is kept between calls except constant name lists.
 */
#include "core/settings/KeyValueCheck.h"

namespace KeyValueCheck {

namespace {

using Type = fnd::Value::Type;

// Class names as records write them, and the values each one admits.
const QStringList &knownClasses()
{
    // Names accepted as a declared type. requiredClass() turns a name absent from here into
    // "NSString", so a new name must be added both here and in isOfClass().
    static const QStringList names{
        "NSString", "NSMutableString", "NSNumber",     "NSDecimalNumber",
        "NSArray",  "NSMutableArray",  "NSDictionary", "NSMutableDictionary",
        "NSData",   "NSMutableData",   "NSDate",       "NSNull",
        "NSObject"};
    return names;
}

// Mutable and immutable names admit the same values. "NSObject" admits any value, while a name no
// branch handles falls through to the last line and admits none.
bool isOfClass(const fnd::Value &v, const QString &className)
{
    static const QStringList texts{"NSString", "NSMutableString"};
    static const QStringList numbers{"NSNumber", "NSDecimalNumber"};
    static const QStringList arrays{"NSArray", "NSMutableArray"};
    static const QStringList dicts{"NSDictionary", "NSMutableDictionary"};
    static const QStringList datas{"NSData", "NSMutableData"};
    if (texts.contains(className)) return v.isText();
    if (numbers.contains(className)) return v.isNumber();
    if (arrays.contains(className)) return v.isArray();
    if (dicts.contains(className)) return v.isDict();
    if (datas.contains(className)) return v.isBytes();
    if (className == u"NSDate") return v.isDate();
    if (className == u"NSNull") return v.isNull();
    return className == u"NSObject";
}

// Answers with a name isOfClass() understands, so a sample value can stand in for a declared type.
// Numbers have several value types and are caught in the default branch; whatever is left becomes
// "NSObject", which accepts anything.
QString classOf(const fnd::Value &v)
{
    switch (v.type()) {
    case Type::Text:
        return QStringLiteral("NSString");
    case Type::Array:
        return QStringLiteral("NSArray");
    case Type::Dict:
        return QStringLiteral("NSDictionary");
    case Type::Bytes:
        return QStringLiteral("NSData");
    case Type::Date:
        return QStringLiteral("NSDate");
    case Type::Null:
        return QStringLiteral("NSNull");
    default:
        return v.isNumber() ? QStringLiteral("NSNumber") : QStringLiteral("NSObject");
    }
}

// The class a value must have: the declared type ("BOOL" is a number), else that of a
// default, else that of a bound, else text.
QString requiredClass(const fnd::Dict &info)
{
    const fnd::Value type = info.value(QStringLiteral("kv_valueType"));
    // "BOOL" values are numbers; a name that names no type ("URL" among them) means text.
    if (type.isNonEmptyText()) {
        if (type.text() == u"BOOL") return QStringLiteral("NSNumber");
        return knownClasses().contains(type.text()) ? type.text() : QStringLiteral("NSString");
    }
    // A default of any kind says what its setting holds (a number default, a number).
    const fnd::Value def = info.value(QStringLiteral("kv_defaultValue"));
    if (!def.isNothing()) return classOf(def);
    // The maximum is asked first, so it sets the class when both bounds are present.
    for (const char *bound : {"kv_valueMax", "kv_valueMin"}) {
        const fnd::Value b = info.value(QString::fromLatin1(bound));
        if (!b.isNil()) return classOf(b);
    }
    return QStringLiteral("NSString");
}

} // namespace

std::optional<QString> keyValue_canUseValueBackError(const fnd::Value &value,
                                                     const fnd::Value &keyInfo)
{
    // A nil value passes here, which lets a setting be cleared whatever its record says.
    if (value.isNil() || !keyInfo.isDict()) return std::nullopt;
    const fnd::Dict info = keyInfo.dict();
    const fnd::Value list = info.value(QStringLiteral("kv_valueList"));
    // With a list present, bounds, length and class are not looked at: a value equal to an entry's
    // "kv_value" passes, any other is refused. An empty list therefore refuses every value.
    if (!list.isNil()) {
        for (const fnd::Value &entry : list.array()) {
            if (entry[QStringLiteral("kv_value")] == value) return std::nullopt;
        }
        return QStringLiteral("该值不可用");
    }
    // Both bounds are inclusive: with a maximum of 10, 10 passes and 10.5 is refused. They run
    // before the class test, so a value failing both gets the range message.
    const fnd::Value max = info.value(QStringLiteral("kv_valueMax"));
    if (!max.isNil() && value.toFloat() > max.toFloat())
        return QStringLiteral("大于最大值:%1").arg(max.description());
    const fnd::Value min = info.value(QStringLiteral("kv_valueMin"));
    if (!min.isNil() && value.toFloat() < min.toFloat())
        return QStringLiteral("小于最小值:%1").arg(min.description());
    const fnd::Value maxLength = info.value(QStringLiteral("kv_maxLength"));
    // Length counts UTF-16 units for text and bytes for data; other kinds skip this rule. With a
    // limit of 5, "hello" passes and "hello!" is refused.
    if (!maxLength.isNil() && (value.isText() || value.isBytes())) {
        const qint64 length = value.isText() ? value.text().size() : value.bytes().size();
        if (length > maxLength.toInt())
            return QStringLiteral("超过最大长度:%1").arg(maxLength.toInt());
    }
    const QString cls = requiredClass(info);
    if (!isOfClass(value, cls)) return QStringLiteral("类型不对，需符合:%1").arg(cls);
    return std::nullopt;
}

bool keyValue_canUseValue(const fnd::Value &value, const fnd::Value &keyInfo)
{
    return !keyValue_canUseValueBackError(value, keyInfo).has_value();
}

} // namespace KeyValueCheck

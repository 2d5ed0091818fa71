#pragma once
// The dynamic value every record of the app is made of.
//
// Arrays and dictionaries are reference handles to shared, mutable storage: copying a
// handle aliases the same container (same() tells identity, == compares deeply,
// deepCopy() makes an independent copy). Dictionaries keep insertion order. Numbers keep
// their kind (bool, 64-bit integer, double, 32-bit float). Handles are not thread-safe:
// a container is used by one thread at a time.

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <initializer_list>
#include <iosfwd>
#include <memory>
#include <utility>
#include <variant>
#include <vector>

namespace fnd {

class Value;
class Array;
class Dict;

// A native object carried inside a Value (a DOM element, a script bridge, a screen).
class Object
{
public:
    virtual ~Object() = default;
    virtual QString typeName() const = 0;
    // Text used where a value is printed into a template or a log.
    virtual QString description() const { return QStringLiteral("<%1>").arg(typeName()); }
};
using ObjectPtr = std::shared_ptr<Object>;

// A moment as seconds since 1970-01-01 UTC, the unit every stored time of the app uses.
struct Date
{
    double secondsSince1970 = 0;
    static Date fromDateTime(const QDateTime &dt);
    QDateTime toDateTime() const;
    bool operator==(const Date &o) const { return secondsSince1970 == o.secondsSince1970; }
};

class Array
{
public:
    Array();
    Array(std::initializer_list<Value> items);
    static Array fromStrings(const QStringList &items);

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    // Out-of-range indexes answer nil rather than failing.
    Value at(qsizetype i) const;
    Value first() const;
    Value last() const;
    void append(const Value &v);
    void insert(qsizetype i, const Value &v);
    void replace(qsizetype i, const Value &v);
    void removeAt(qsizetype i);
    void removeAll(const Value &v);
    void clear();
    qsizetype indexOf(const Value &v) const;
    bool contains(const Value &v) const { return indexOf(v) >= 0; }
    void appendAll(const Array &other);

    bool same(const Array &o) const { return m_d == o.m_d; }
    bool operator==(const Array &o) const;
    bool operator!=(const Array &o) const { return !(*this == o); }
    Array deepCopy() const;
    Array shallowCopy() const;

    const std::vector<Value> &items() const;
    std::vector<Value> &items();
    auto begin() const { return items().begin(); }
    auto end() const { return items().end(); }

private:
    std::shared_ptr<std::vector<Value>> m_d;
};

class Dict
{
public:
    using Entry = std::pair<QString, Value>;

    Dict();
    Dict(std::initializer_list<Entry> entries);

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    bool contains(const QString &key) const;
    // Missing keys answer nil.
    Value value(const QString &key) const;
    Value operator[](const QString &key) const;
    // Setting nil removes the key, as key-value coding does; an existing key keeps its place.
    void set(const QString &key, const Value &v);
    void set(const QString &key, Value &&v);
    void remove(const QString &key);
    void clear();
    QStringList keys() const;
    // Adds every entry of other, replacing equal keys.
    void merge(const Dict &other);
    // Room for n entries, for readers that know how many are coming.
    void reserve(qsizetype n);

    bool same(const Dict &o) const { return m_d == o.m_d; }
    bool operator==(const Dict &o) const;
    bool operator!=(const Dict &o) const { return !(*this == o); }
    Dict deepCopy() const;
    Dict shallowCopy() const;

    const std::vector<Entry> &entries() const;
    auto begin() const { return entries().begin(); }
    auto end() const { return entries().end(); }

    struct Data;

private:
    std::shared_ptr<Data> m_d;
};

class Value
{
public:
    enum class Type { Nil, Null, Bool, Int, Double, Float, Text, Bytes, Date, Array, Dict, Object };
    struct NullTag
    {
        bool operator==(const NullTag &) const { return true; }
    };

    Value() = default;
    Value(std::nullptr_t) = delete;
    Value(bool b) : m_v(b) {}
    Value(int i) : m_v(qint64(i)) {}
    Value(unsigned i) : m_v(qint64(i)) {}
    Value(long i) : m_v(qint64(i)) {}
    Value(long long i) : m_v(qint64(i)) {}
    Value(unsigned long i) : m_v(qint64(i)) {}
    Value(unsigned long long i) : m_v(qint64(i)) {}
    Value(double d) : m_v(d) {}
    Value(float f) : m_v(f) {}
    Value(const QString &s) : m_v(s) {}
    Value(QString &&s) : m_v(std::move(s)) {}
    Value(const char *utf8) : m_v(QString::fromUtf8(utf8)) {}
    Value(const char16_t *s) : m_v(QString::fromUtf16(s)) {}
    Value(QLatin1StringView s) : m_v(QString(s)) {}
    Value(const QByteArray &b) : m_v(b) {}
    Value(fnd::Date d) : m_v(d) {}
    Value(const fnd::Array &a) : m_v(a) {}
    Value(const fnd::Dict &d) : m_v(d) {}
    Value(ObjectPtr o);

    static Value null() { return Value(NullTag{}); }
    static Value fromStringList(const QStringList &l) { return Array::fromStrings(l); }

    Type type() const { return Type(m_v.index()); }
    bool isNil() const { return type() == Type::Nil; }
    bool isNull() const { return type() == Type::Null; }
    // Nil or the null marker: "nothing" in the sense most rules use.
    bool isNothing() const { return isNil() || isNull(); }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isDouble() const { return type() == Type::Double; }
    bool isFloat() const { return type() == Type::Float; }
    bool isNumber() const;
    bool isText() const { return type() == Type::Text; }
    bool isBytes() const { return type() == Type::Bytes; }
    bool isDate() const { return type() == Type::Date; }
    bool isArray() const { return type() == Type::Array; }
    bool isDict() const { return type() == Type::Dict; }
    bool isObject() const { return type() == Type::Object; }
    // A text of length > 0.
    bool isNonEmptyText() const { return isText() && !std::get<QString>(m_v).isEmpty(); }

    // Coercions in the manner of the platform's number and string accessors: numbers convert,
    // texts parse their leading number, everything else is 0 / false.
    bool toBool() const;
    qint64 toInt() const;
    double toDouble() const;
    float toFloat() const { return float(toDouble()); }
    // The text itself; numbers print as "%@" would; anything else is empty.
    QString toString() const;
    // Text of any value as a log or template prints it ("%@").
    QString description() const;

    // Typed views; a mismatched type answers an empty value of the asked kind.
    const QString &text() const;
    const QByteArray &bytes() const;
    fnd::Date date() const;
    fnd::Array array() const;
    fnd::Dict dict() const;
    ObjectPtr object() const;
    template <class T> std::shared_ptr<T> objectAs() const
    {
        return std::dynamic_pointer_cast<T>(object());
    }

    // Identity for containers and objects, equality for everything else.
    bool same(const Value &o) const;
    bool operator==(const Value &o) const;
    bool operator!=(const Value &o) const { return !(*this == o); }
    Value deepCopy() const;

    // Dictionary and array shortcuts that answer nil on a type mismatch.
    Value operator[](const QString &key) const;
    Value operator[](const char *key) const { return (*this)[QString::fromUtf8(key)]; }
    Value at(qsizetype i) const;

private:
    explicit Value(NullTag t) : m_v(t) {}
    std::variant<std::monostate, NullTag, bool, qint64, double, float, QString, QByteArray,
                 fnd::Date, fnd::Array, fnd::Dict, ObjectPtr>
        m_v;
};

// Removes null markers from a tree in place (dictionary entries are dropped, array items
// removed), so the tree can be written as a property list. Answers the same value.
Value stripNulls(const Value &v);

// The shortest decimal text that reads back as the same 32-bit float.
QString floatText(float f);

// Readable values in test failure messages.
void PrintTo(const Value &v, std::ostream *os);
void PrintTo(const Array &v, std::ostream *os);
void PrintTo(const Dict &v, std::ostream *os);

} // namespace fnd

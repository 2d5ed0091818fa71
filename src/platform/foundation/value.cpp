/*
 * Implements a tagged value together with the shared array and dictionary it can hold. Container
 * handles carry only a shared pointer, so a write through one handle shows in its aliases, and
 * nested containers are changed in place the same way. Reads of a wrong type, index or key fall
 * back to nil, zero or empty instead of failing. Equality, description, deep copying and null
 * stripping recurse back and forth between values and containers, one call per nesting level, so a
 * tree must not contain itself.
 */
#include "platform/foundation/value.h"

#include <QHash>
#include <QLocale>
#include <QTimeZone>

#include <charconv>
#include <cmath>
#include <ostream>

namespace fnd {

// ---- Date

Date Date::fromDateTime(const QDateTime &dt)
{
    return Date{double(dt.toMSecsSinceEpoch()) / 1000.0};
}

QDateTime Date::toDateTime() const
{
    // Rounding matters because a decimal fraction of a second is rarely exact in binary: a product
    // that lands just under a whole millisecond would lose that millisecond if it were truncated.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::llround(secondsSince1970 * 1000.0)), Qt::UTC);
}

// ---- Array

Array::Array() : m_d(std::make_shared<std::vector<Value>>()) {}

// Each constructor allocates storage, which is why the other methods dereference m_d unchecked. A
// moved-from handle has none and must be assigned before it is used again.
Array::Array(std::initializer_list<Value> items) : m_d(std::make_shared<std::vector<Value>>(items))
{
}

Array Array::fromStrings(const QStringList &items)
{
    Array a;
    a.m_d->reserve(size_t(items.size()));
    for (const QString &s : items)
        a.m_d->emplace_back(s);
    return a;
}

qsizetype Array::size() const
{
    return qsizetype(m_d->size());
}

Value Array::at(qsizetype i) const
{
    if (i < 0 || i >= size()) return {};
    return (*m_d)[size_t(i)];
}

Value Array::first() const
{
    return at(0);
}
Value Array::last() const
{
    // For an empty array this asks for index -1, which at() answers with nil.
    return at(size() - 1);
}

void Array::append(const Value &v)
{
    m_d->push_back(v);
}

void Array::insert(qsizetype i, const Value &v)
{
    // Out-of-range positions are pulled to the nearest end: with 3 items, index 9 appends and
    // index -2 prepends. replace() and removeAt() ignore such an index instead.
    i = std::clamp<qsizetype>(i, 0, size());
    m_d->insert(m_d->begin() + i, v);
}

void Array::replace(qsizetype i, const Value &v)
{
    if (i >= 0 && i < size()) (*m_d)[size_t(i)] = v;
}

void Array::removeAt(qsizetype i)
{
    if (i >= 0 && i < size()) m_d->erase(m_d->begin() + i);
}

void Array::removeAll(const Value &v)
{
    std::erase(*m_d, v);
}

void Array::clear()
{
    m_d->clear();
}

qsizetype Array::indexOf(const Value &v) const
{
    for (size_t i = 0; i < m_d->size(); ++i)
        if ((*m_d)[i] == v) return qsizetype(i);
    return -1;
}

void Array::appendAll(const Array &other)
{
    // Inserting a vector's own range into itself is invalid, since growth can move the elements
    // being read. Appending an array to itself therefore reads from a temporary copy.
    if (other.same(*this)) {
        auto copy = *other.m_d;
        m_d->insert(m_d->end(), copy.begin(), copy.end());
        return;
    }
    m_d->insert(m_d->end(), other.m_d->begin(), other.m_d->end());
}

bool Array::operator==(const Array &o) const
{
    // Shared storage settles the answer without visiting the items; otherwise sizes and items are
    // compared in order through Value's equality.
    return m_d == o.m_d || *m_d == *o.m_d;
}

Array Array::deepCopy() const
{
    Array a;
    a.m_d->reserve(m_d->size());
    for (const Value &v : *m_d)
        a.m_d->push_back(v.deepCopy());
    return a;
}

Array Array::shallowCopy() const
{
    // The new array has its own item list, but nested arrays and dictionaries are still the same
    // containers as in the source.
    Array a;
    *a.m_d = *m_d;
    return a;
}

const std::vector<Value> &Array::items() const
{
    return *m_d;
}
// Writes through this reference reach every handle on the storage. Adding or removing items may
// invalidate iterators and references already taken.
std::vector<Value> &Array::items()
{
    return *m_d;
}

// ---- Dict

// Small dictionaries are searched linearly; larger ones keep a hash of key positions.
struct Dict::Data
{
    // From this many entries on, index must map each key to its position in entries; below it,
    // index stays empty and is not consulted.
    static constexpr size_t kIndexFrom = 12;
    std::vector<Entry> entries;
    QHash<QString, qsizetype> index;

    // Answers the position in entries, or -1 for a missing key. The position holds only until an
    // entry is removed.
    qsizetype find(const QString &key) const
    {
        if (entries.size() < kIndexFrom) {
            for (size_t i = 0; i < entries.size(); ++i)
                if (entries[i].first == key) return qsizetype(i);
            return -1;
        }
        return index.value(key, -1);
    }
    void rebuildIndex()
    {
        // Clearing comes before the size check so that a dictionary that shrank from 12 entries to
        // 11 keeps no stale positions.
        index.clear();
        if (entries.size() < kIndexFrom) return;
        index.reserve(qsizetype(entries.size()));
        for (size_t i = 0; i < entries.size(); ++i)
            index.insert(entries[i].first, qsizetype(i));
    }
};

Dict::Dict() : m_d(std::make_shared<Data>()) {}

Dict::Dict(std::initializer_list<Entry> entries) : Dict()
{
    // Going through set() keeps keys unique: a repeated key keeps its first place and takes the
    // last value, and a nil value drops the key.
    for (const Entry &e : entries)
        set(e.first, e.second);
}

qsizetype Dict::size() const
{
    return qsizetype(m_d->entries.size());
}

bool Dict::contains(const QString &key) const
{
    return m_d->find(key) >= 0;
}

Value Dict::value(const QString &key) const
{
    const qsizetype i = m_d->find(key);
    return i < 0 ? Value() : m_d->entries[size_t(i)].second;
}

Value Dict::operator[](const QString &key) const
{
    return value(key);
}

void Dict::set(const QString &key, const Value &v)
{
    set(key, Value(v));
}

void Dict::set(const QString &key, Value &&v)
{
    if (v.isNil()) {
        remove(key);
        return;
    }
    const qsizetype i = m_d->find(key);
    if (i >= 0) {
        m_d->entries[size_t(i)].second = std::move(v);
        return;
    }
    m_d->entries.emplace_back(key, std::move(v));
    // The 12th entry indexes all keys at once, since none were indexed before. Later entries add
    // just their own position, so the 13th key maps to 12.
    if (m_d->entries.size() == Data::kIndexFrom)
        m_d->rebuildIndex();
    else if (m_d->entries.size() > Data::kIndexFrom)
        m_d->index.insert(key, qsizetype(m_d->entries.size() - 1));
}

void Dict::reserve(qsizetype n)
{
    m_d->entries.reserve(size_t(std::max<qsizetype>(n, 0)));
}

void Dict::remove(const QString &key)
{
    const qsizetype i = m_d->find(key);
    if (i < 0) return;
    m_d->entries.erase(m_d->entries.begin() + i);
    // Every entry behind the erased one has moved down by one, so its stored position is wrong
    // until the index is rebuilt. Removal from a large dictionary thus costs time proportional to
    // its size.
    m_d->rebuildIndex();
}

void Dict::clear()
{
    m_d->entries.clear();
    m_d->index.clear();
}

QStringList Dict::keys() const
{
    QStringList out;
    out.reserve(size());
    for (const Entry &e : m_d->entries)
        out.append(e.first);
    return out;
}

void Dict::merge(const Dict &other)
{
    // Merging a dictionary into itself would change nothing, and stopping here avoids walking
    // entries while set() writes to them.
    if (other.same(*this)) return;
    for (const Entry &e : other.m_d->entries)
        set(e.first, e.second);
}

bool Dict::operator==(const Dict &o) const
{
    if (m_d == o.m_d) return true;
    if (size() != o.size()) return false;
    // Keys are unique and the sizes match, so finding each key with an equal value on the other
    // side is enough. Insertion order does not count: {a: 1, b: 2} equals {b: 2, a: 1}.
    for (const Entry &e : m_d->entries) {
        const qsizetype j = o.m_d->find(e.first);
        if (j < 0 || !(o.m_d->entries[size_t(j)].second == e.second)) return false;
    }
    return true;
}

Dict Dict::deepCopy() const
{
    Dict d;
    d.m_d->entries.reserve(m_d->entries.size());
    for (const Entry &e : m_d->entries)
        d.m_d->entries.emplace_back(e.first, e.second.deepCopy());
    // The entries were added directly, without set(), so the index has to be built before the
    // first lookup.
    d.m_d->rebuildIndex();
    return d;
}

Dict Dict::shallowCopy() const
{
    Dict d;
    *d.m_d = *m_d;
    return d;
}

// The view is read-only because a key changed from outside would no longer match the index. Adding
// or removing entries can invalidate the reference.
const std::vector<Dict::Entry> &Dict::entries() const
{
    return m_d->entries;
}

// ---- Value

Value::Value(ObjectPtr o)
{
    // An empty pointer leaves the value nil, so a value of type Object holds a real object and
    // description() can call it without a check.
    if (o) m_v = std::move(o);
}

bool Value::isNumber() const
{
    // Bool counts as a number here, which is what lets true equal 1 in operator==.
    switch (type()) {
    case Type::Bool:
    case Type::Int:
    case Type::Double:
    case Type::Float:
        return true;
    default:
        return false;
    }
}

namespace {

// The leading number of a text, as the platform's string accessors read it: spaces
// skipped, an optional sign, digits, an optional fraction and exponent; 0 when none.
double leadingNumber(const QString &s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i].isSpace())
        ++i;
    qsizetype start = i;
    if (i < s.size() && (s[i] == u'+' || s[i] == u'-')) ++i;
    bool digits = false;
    while (i < s.size() && s[i].isDigit() && s[i].unicode() < 128) {
        ++i;
        digits = true;
    }
    if (i < s.size() && s[i] == u'.') {
        ++i;
        while (i < s.size() && s[i].unicode() >= '0' && s[i].unicode() <= '9') {
            ++i;
            digits = true;
        }
    }
    // A lone sign or point, as in "-" or ".", holds no digit and reads as 0.
    if (!digits) return 0;
    qsizetype end = i;
    if (i < s.size() && (s[i] == u'e' || s[i] == u'E')) {
        qsizetype j = i + 1;
        if (j < s.size() && (s[j] == u'+' || s[j] == u'-')) ++j;
        qsizetype k = j;
        while (k < s.size() && s[k].unicode() >= '0' && s[k].unicode() <= '9')
            ++k;
        // The exponent is taken only if it has a digit: " -12.5e3kg" gives -12500, while "3em"
        // stops before the e and gives 3.
        if (k > j) end = k;
    }
    // The span holds only ASCII signs, digits, a point and an exponent: converted from a
    // byte copy without making a text (the shelf's order reads thousands of these).
    if (s[start] == u'+') ++start;
    char ascii[64];
    const qsizetype n = end - start;
    if (n < qsizetype(sizeof ascii)) {
        for (qsizetype c = 0; c < n; ++c)
            ascii[c] = char(s[start + c].unicode());
        double d = 0;
        if (std::from_chars(ascii, ascii + n, d).ec == std::errc()) return d;
    }
    // Long spans and values out of range read as before.
    return QStringView(s).mid(start, n).toString().toDouble();
}

QString numberText(double d)
{
    if (std::isnan(d)) return QStringLiteral("nan");
    if (std::isinf(d)) return d > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    // Whole numbers below 1e15 print without point or exponent, so 3.0 gives "3". The bound also
    // keeps the cast well inside the 64-bit range.
    if (d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d));
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// text() and bytes() return references, so their fallback for a mismatched type needs objects that
// outlive the call.
const QString kEmptyText;
const QByteArray kEmptyBytes;

} // namespace

bool Value::toBool() const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_v);
    case Type::Int:
        return std::get<qint64>(m_v) != 0;
    case Type::Double:
        return std::get<double>(m_v) != 0;
    case Type::Float:
        return std::get<float>(m_v) != 0;
    case Type::Text: {
        // "YES", "true", "Y", "T" or a leading non-zero digit.
        const QString t = std::get<QString>(m_v).trimmed();
        if (t.isEmpty()) return false;
        const QChar c = t[0].toUpper();
        if (c == u'Y' || c == u'T') return true;
        qsizetype i = (t[0] == u'+' || t[0] == u'-') ? 1 : 0;
        while (i < t.size() && t[i] == u'0')
            ++i;
        return i < t.size() && t[i] >= u'1' && t[i] <= u'9';
    }
    default:
        return false;
    }
}

qint64 Value::toInt() const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_v) ? 1 : 0;
    case Type::Int:
        return std::get<qint64>(m_v);
    case Type::Double:
    case Type::Float:
    case Type::Text: {
        // Texts pass through a double as well, so whole numbers beyond 2^53 may lose their last
        // digits. The final cast drops the fraction toward zero: "-2.7" gives -2.
        const double d = toDouble();
        if (std::isnan(d)) return 0;
        // Casting a double outside the 64-bit range is undefined, so values are pinned to the
        // limits slightly before 2^63, about 9.22e18.
        if (d >= 9.2e18) return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18) return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    default:
        return 0;
    }
}

double Value::toDouble() const
{
    switch (type()) {
    case Type::Bool:
        return std::get<bool>(m_v) ? 1 : 0;
    case Type::Int:
        return double(std::get<qint64>(m_v));
    case Type::Double:
        return std::get<double>(m_v);
    case Type::Float:
        return double(std::get<float>(m_v));
    case Type::Text:
        return leadingNumber(std::get<QString>(m_v));
    case Type::Date:
        return std::get<fnd::Date>(m_v).secondsSince1970;
    default:
        return 0;
    }
}

QString Value::toString() const
{
    switch (type()) {
    case Type::Text:
        return std::get<QString>(m_v);
    case Type::Bool:
        return std::get<bool>(m_v) ? QStringLiteral("1") : QStringLiteral("0");
    case Type::Int:
        return QString::number(std::get<qint64>(m_v));
    case Type::Double:
        return numberText(std::get<double>(m_v));
    case Type::Float:
        return floatText(std::get<float>(m_v));
    default:
        return {};
    }
}

QString Value::description() const
{
    switch (type()) {
    case Type::Nil:
        return QStringLiteral("(null)");
    case Type::Null:
        return QStringLiteral("<null>");
    case Type::Bytes:
        // The length is that of the whole data, but at most the first 24 bytes are printed, as 48
        // hex digits.
        return QStringLiteral("{length = %1, bytes = 0x%2}")
            .arg(bytes().size())
            .arg(QString::fromLatin1(bytes().left(24).toHex()));
    case Type::Date:
        return date().toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss +0000"));
    case Type::Array: {
        QStringList parts;
        for (const Value &v : array())
            parts.append(QStringLiteral("    ") + v.description());
        return QStringLiteral("(\n") + parts.join(QStringLiteral(",\n")) + QStringLiteral("\n)");
    }
    case Type::Dict: {
        QStringList parts;
        // Both texts go to a single arg() call, which replaces the markers in one pass, so a key
        // that itself contains "%2" is left intact.
        for (const auto &[k, v] : dict())
            parts.append(QStringLiteral("    %1 = %2;").arg(k, v.description()));
        return QStringLiteral("{\n") + parts.join(u'\n') + QStringLiteral("\n}");
    }
    case Type::Object:
        return object()->description();
    default:
        return toString();
    }
}

const QString &Value::text() const
{
    if (auto p = std::get_if<QString>(&m_v)) return *p;
    return kEmptyText;
}

const QByteArray &Value::bytes() const
{
    if (auto p = std::get_if<QByteArray>(&m_v)) return *p;
    return kEmptyBytes;
}

fnd::Date Value::date() const
{
    if (auto p = std::get_if<fnd::Date>(&m_v)) return *p;
    return {};
}

// On a match the handle aliases the stored container, so changes to it show in this value. On a
// mismatch it is a new empty array, and what is added to it never reaches this value.
fnd::Array Value::array() const
{
    if (auto p = std::get_if<fnd::Array>(&m_v)) return *p;
    return {};
}

fnd::Dict Value::dict() const
{
    if (auto p = std::get_if<fnd::Dict>(&m_v)) return *p;
    return {};
}

ObjectPtr Value::object() const
{
    if (auto p = std::get_if<ObjectPtr>(&m_v)) return *p;
    return {};
}

// The types must match first, so integer 1 and double 1.0 are not the same here although == calls
// them equal.
bool Value::same(const Value &o) const
{
    if (type() != o.type()) return false;
    switch (type()) {
    case Type::Array:
        return std::get<fnd::Array>(m_v).same(std::get<fnd::Array>(o.m_v));
    case Type::Dict:
        return std::get<fnd::Dict>(m_v).same(std::get<fnd::Dict>(o.m_v));
    case Type::Object:
        return std::get<ObjectPtr>(m_v) == std::get<ObjectPtr>(o.m_v);
    default:
        return *this == o;
    }
}

bool Value::operator==(const Value &o) const
{
    if (isNumber() && o.isNumber()) {
        // Numbers compare by value across kinds; a float compares at float precision so a
        // float that went through a double-only format still equals itself.
        if (type() == o.type()) return m_v == o.m_v;
        // The double 0.1 and the float 0.1 differ as doubles, but both become the same 32-bit
        // number here and compare equal.
        if (isFloat() || o.isFloat()) return toFloat() == o.toFloat();
        if (isInt() && o.isInt()) return toInt() == o.toInt();
        return toDouble() == o.toDouble();
    }
    if (type() != o.type()) return false;
    return m_v == o.m_v;
}

// Containers are copied at every level, while a native object stays shared between the original
// and the copy.
Value Value::deepCopy() const
{
    switch (type()) {
    case Type::Array:
        return array().deepCopy();
    case Type::Dict:
        return dict().deepCopy();
    default:
        return *this;
    }
}

Value Value::operator[](const QString &key) const
{
    if (auto p = std::get_if<fnd::Dict>(&m_v)) return p->value(key);
    return {};
}

Value Value::at(qsizetype i) const
{
    if (auto p = std::get_if<fnd::Array>(&m_v)) return p->at(i);
    return {};
}

Value stripNulls(const Value &v)
{
    if (v.isDict()) {
        Dict d = v.dict();
        // Keys are collected first because removing an entry during the loop would invalidate its
        // iterators. Here d is a handle to the storage of v, so the removals show in v.
        QStringList drop;
        for (const auto &[k, item] : d) {
            if (item.isNull())
                drop.append(k);
            else
                stripNulls(item);
        }
        for (const QString &k : drop)
            d.remove(k);
    } else if (v.isArray()) {
        // The temporary handle ends with this statement, but v still owns the storage, so the
        // reference stays valid. Nil items are kept; just null markers are erased.
        auto &items = v.array().items();
        std::erase_if(items, [](const Value &item) { return item.isNull(); });
        for (const Value &item : items)
            stripNulls(item);
    }
    return v;
}

QString floatText(float f)
{
    if (!std::isfinite(f)) return QString::number(double(f));
    if (f == std::floor(f) && std::fabs(f) < 1e7f) return QString::number(qint64(f));
    // Tries one more digit at a time until the text reads back as the same float: 0.1f already
    // succeeds with one. Nine significant digits suffice for every 32-bit float, so the last
    // resort needs no check.
    for (int precision = 1; precision < 9; ++precision) {
        const QString t = QString::number(double(f), 'g', precision);
        if (t.toFloat() == f) return t;
    }
    return QString::number(double(f), 'g', 9);
}

void PrintTo(const Value &v, std::ostream *os)
{
    *os << v.description().toStdString();
}
void PrintTo(const Array &v, std::ostream *os)
{
    PrintTo(Value(v), os);
}
void PrintTo(const Dict &v, std::ostream *os)
{
    PrintTo(Value(v), os);
}

} // namespace fnd

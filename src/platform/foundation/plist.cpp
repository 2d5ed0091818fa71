/*
 * Converts between property-list bytes or files and Value trees. parse() sends bytes that start
 * with bplist00 through binaryObjectsAreSafe(), libplist and then toValue(), and the rest to the
 * XML reader. writeBinary() goes the other way through toNode(), while writeFile() always writes
 * XML. File reads first try to take a read-ahead result and otherwise read the file themselves;
 * readGuarded() adds a shape check and reports the outcome to a guard.
 */
#include "platform/foundation/plist.h"

#include "platform/foundation/files.h"
#include "platform/foundation/plist_read_ahead.h"
#include "platform/foundation/plist_xml.h"

#include <QFile>

#include <plist/plist.h>

#include <algorithm>
#include <cmath>
#include <QLocale>

#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace fnd::plist {

namespace {

// Property-list dates count from 2001-01-01 UTC.
constexpr double kAppleEpochOffset = 978307200.0;

struct NodeDeleter
{
    void operator()(plist_t p) const
    {
        if (p) plist_free(p);
    }
};
using Node = std::unique_ptr<void, NodeDeleter>;

// Dictionary keys repeat through a file (every book has its "bookName"): each distinct key
// becomes one shared text instead of one allocation per occurrence. Sibling dictionaries
// mostly hold their keys in the same order, so the key last met at the same depth and place
// is tried first, compared where the parser keeps it; only a miss copies the key out.
class KeyTable
{
public:
    // Answers a reference into m_keys, valid as long as the table lives. A right guess costs one
    // comparison; a miss interns the key and stores it as the new guess, so the next sibling
    // dictionary starts from it.
    const QString &keyOf(plist_t value, int depth, qsizetype index)
    {
        plist_t keyNode = plist_dict_item_get_key(value);
        Entry **guess = slot(depth, index);
        if (guess && *guess && plist_key_val_compare(keyNode, (*guess)->first.c_str()) == 0)
            return (*guess)->second;
        char *key = nullptr;
        plist_get_key_val(keyNode, &key);
        Entry &entry = intern(key ? key : "");
        std::free(key);
        if (guess) *guess = &entry;
        return entry.second;
    }

private:
    using Entry = std::pair<const std::string, QString>;
    static constexpr int kGuessDepth = 16;
    static constexpr qsizetype kGuessWidth = 64;

    // The transparent hash lets a string_view be looked up directly, so a std::string is built
    // only for a key not met before.
    Entry &intern(const char *key)
    {
        const std::string_view view(key);
        auto it = m_keys.find(view);
        if (it == m_keys.end())
            it = m_keys.emplace(std::string(view), QString::fromUtf8(key, qsizetype(view.size())))
                     .first;
        return *it;
    }
    // Depth 2, index 3 maps to slot 2 * 64 + 3 = 131 of 1024. Keys deeper or further along get no
    // slot and go through intern() each time.
    Entry **slot(int depth, qsizetype index)
    {
        if (depth >= kGuessDepth || index >= kGuessWidth) return nullptr;
        return &m_guesses[size_t(depth * kGuessWidth + index)];
    }

    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::string_view s) const { return std::hash<std::string_view>()(s); }
    };
    // Nodes of an unordered map stay where they are, so guesses may point into it.
    std::unordered_map<std::string, QString, Hash, std::equal_to<>> m_keys;
    std::vector<Entry *> m_guesses = std::vector<Entry *>(size_t(kGuessDepth * kGuessWidth));
};

// Converts a node and what lies below it, copying texts and bytes out so the tree can be freed
// afterwards. Nil stands for a missing node, an unsupported type or nesting beyond 512 levels, the
// bound on this recursion.
Value toValue(plist_t node, int depth, KeyTable &keys)
{
    if (!node || depth > 512) return {};
    switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return Value(b != 0);
    }
    case PLIST_UINT: {
        uint64_t u = 0;
        plist_get_uint_val(node, &u);
        // libplist keeps every integer in 64 bits; negative values come back two's complement.
        return Value(qint64(u));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return Value(d);
    }
    case PLIST_STRING: {
        // Read in place: the node outlives the conversion.
        uint64_t length = 0;
        const char *s = plist_get_string_ptr(node, &length);
        return QString::fromUtf8(s, qsizetype(length));
    }
    case PLIST_KEY: {
        char *s = nullptr;
        plist_get_key_val(node, &s);
        QString out = QString::fromUtf8(s);
        std::free(s);
        return out;
    }
    case PLIST_DATA: {
        char *d = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &d, &len);
        QByteArray out(d, qsizetype(len));
        std::free(d);
        return out;
    }
    case PLIST_DATE: {
        int32_t sec = 0, usec = 0;
        plist_get_date_val(node, &sec, &usec);
        return Value(Date{double(sec) + double(usec) / 1e6 + kAppleEpochOffset});
    }
    case PLIST_ARRAY: {
        Array a;
        const uint32_t n = plist_array_get_size(node);
        a.items().reserve(n);
        for (uint32_t i = 0; i < n; ++i) {
            Value item = toValue(plist_array_get_item(node, i), depth + 1, keys);
            // Items that convert to nil are left out, so the array can be shorter than the node,
            // with later items moved down.
            if (!item.isNil()) a.append(item);
        }
        return a;
    }
    case PLIST_DICT: {
        Dict d;
        d.reserve(qsizetype(plist_dict_get_size(node)));
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            plist_t val = nullptr;
            // Passing null for the key spares a copy per item; keyOf() reaches the key through the
            // value.
            plist_dict_next_item(node, it, nullptr, &val);
            if (!val) break;
            // The key's reference survives the recursive toValue(), which may add keys to the same
            // table, because map nodes do not move. d.size() serves as the item's place; a wrong
            // place would cost only a missed guess.
            d.set(keys.keyOf(val, depth, d.size()), toValue(val, depth + 1, keys));
        }
        std::free(it);
        return d;
    }
    // A UID becomes a plain integer, so writing the value back gives an integer node.
    case PLIST_UID: {
        uint64_t u = 0;
        plist_get_uid_val(node, &u);
        return Value(qint64(u));
    }
    default:
        return {};
    }
}

// Builds a libplist tree that the caller must free, or answers null when any value below cannot be
// held. A container owns the items added to it, so freeing the half-built container on failure
// releases those already converted.
plist_t toNode(const Value &v, QString *error)
{
    switch (v.type()) {
    case Value::Type::Bool:
        return plist_new_bool(v.toBool() ? 1 : 0);
    case Value::Type::Int:
        return plist_new_uint(uint64_t(v.toInt()));
    case Value::Type::Double:
        return plist_new_real(v.toDouble());
    case Value::Type::Float:
        // Written through its shortest decimal form so 0.3f reads back as 0.3.
        return plist_new_real(floatText(v.toFloat()).toDouble());
    case Value::Type::Text:
        return plist_new_string(v.text().toUtf8().constData());
    case Value::Type::Bytes:
        return plist_new_data(v.bytes().constData(), uint64_t(v.bytes().size()));
    case Value::Type::Date: {
        // libplist keeps dates as 32-bit seconds around 2001: clamp to what it can hold.
        double t = v.date().secondsSince1970 - kAppleEpochOffset;
        // A non-finite time becomes 0, the start of 2001, because converting NaN or infinity to
        // int32_t is undefined.
        t = std::isfinite(t) ? std::clamp(t, -2147483648.0, 2147483647.0) : 0.0;
        // Rounding down keeps the microseconds from going negative: -1.25 becomes -2 seconds and
        // 750000 microseconds, which toValue() adds back to -1.25.
        const double sec = std::floor(t);
        return plist_new_date(int32_t(sec), int32_t(std::llround((t - sec) * 1e6)));
    }
    case Value::Type::Array: {
        plist_t a = plist_new_array();
        for (const Value &item : v.array()) {
            plist_t n = toNode(item, error);
            if (!n) {
                plist_free(a);
                return nullptr;
            }
            plist_array_append_item(a, n);
        }
        return a;
    }
    case Value::Type::Dict: {
        plist_t d = plist_new_dict();
        for (const auto &[k, item] : v.dict()) {
            plist_t n = toNode(item, error);
            if (!n) {
                plist_free(d);
                return nullptr;
            }
            plist_dict_set_item(d, k.toUtf8().constData(), n);
        }
        return d;
    }
    case Value::Type::Nil:
    case Value::Type::Null:
    case Value::Type::Object:
        if (error)
            *error = QStringLiteral("property lists cannot hold %1")
                         .arg(v.isObject() ? QStringLiteral("native objects")
                                           : QStringLiteral("null values"));
        return nullptr;
    }
    return nullptr;
}

// Bytes 01 02 give 258. The caller must keep size at 8 or less, so no bits are shifted out, and
// the bytes within the buffer.
quint64 readBigEndian(const uchar *p, int size)
{
    quint64 v = 0;
    for (int i = 0; i < size; ++i)
        v = (v << 8) | p[i];
    return v;
}

// Reads an object's length: the marker's low nibble, or 0xF and an integer object after it.
// Answers false when the length runs past the end.
bool objectLength(const uchar *d, quint64 size, quint64 &at, quint64 &length)
{
    // Leaves at on the first byte after the length. For bytes 5F 10 14 the nibble is 15, the
    // integer marker 10 announces 1 << 0 = 1 byte, and the length is 20, with at moved on by 3.
    length = d[at] & 0x0F;
    ++at;
    if (length != 0x0F) return true;
    if (at >= size || (d[at] & 0xF0) != 0x10) return false;
    const int len = 1 << (d[at] & 0x0F);
    if (len > 8 || at + 1 + quint64(len) > size) return false;
    length = readBigEndian(d + at + 1, len);
    at += 1 + quint64(len);
    return length <= size;
}

// libplist asserts (and so aborts the process) on binary lists whose dictionary keys are not
// strings or whose strings hold a NUL. Check the object table before handing it the bytes.
bool binaryObjectsAreSafe(const QByteArray &bytes)
{
    const auto *d = reinterpret_cast<const uchar *>(bytes.constData());
    const quint64 size = quint64(bytes.size());
    if (size < 8 + 32) return false;
    // The last 32 bytes describe the rest: the width of table offsets and of object references,
    // the object count, and where the offset table starts.
    const uchar *trailer = d + size - 32;
    const int offsetSize = trailer[6];
    const int refSize = trailer[7];
    const quint64 count = readBigEndian(trailer + 8, 8);
    const quint64 tableAt = readBigEndian(trailer + 24, 8);
    // Dividing the room after tableAt, instead of multiplying count, cannot overflow however large
    // the stored count is.
    if (offsetSize < 1 || offsetSize > 8 || refSize < 1 || refSize > 8 || count == 0 ||
        tableAt >= size || count > (size - tableAt) / quint64(offsetSize))
        return false;
    // Answers where an object starts, or -1 when its offset points into the trailer or beyond.
    // index must be below count, which keeps the table read inside the buffer.
    auto objectAt = [&](quint64 index) -> qint64 {
        const quint64 off = readBigEndian(d + tableAt + index * quint64(offsetSize), offsetSize);
        return off < size - 32 ? qint64(off) : -1;
    };
    for (quint64 i = 0; i < count; ++i) {
        const qint64 off = objectAt(i);
        if (off < 0) return false;
        const uchar kind = d[off] & 0xF0;
        // Only strings (0x50 with one-byte units, 0x60 with two-byte units) and dictionaries
        // (0xD0) matter to the two rules checked here.
        if (kind != 0x50 && kind != 0x60 && kind != 0xD0) continue;
        quint64 at = quint64(off), length = 0;
        if (!objectLength(d, size, at, length)) return false;
        if (kind == 0x50 || kind == 0x60) {
            const quint64 unit = kind == 0x60 ? 2 : 1;
            // objectLength() has capped length at size, so this product cannot overflow.
            if (at + length * unit > size) return false;
            for (quint64 c = 0; c < length; ++c)
                if (readBigEndian(d + at + c * unit, int(unit)) == 0) return false;
            continue;
        }
        if (at + length * quint64(refSize) > size) return false;
        // A dictionary's key references come before its value references, so the first length
        // entries are the keys. Each must name an object in the table, and that object must be a
        // string.
        for (quint64 k = 0; k < length; ++k) {
            const quint64 ref = readBigEndian(d + at + k * quint64(refSize), refSize);
            const qint64 keyAt = ref < count ? objectAt(ref) : -1;
            if (keyAt < 0) return false;
            const uchar keyKind = d[keyAt] & 0xF0;
            if (keyKind != 0x50 && keyKind != 0x60) return false;
        }
    }
    return true;
}

// The parser's tree of a binary list, or none (and the reason in *error).
Node parseBinaryTree(const QByteArray &bytes, QString *error)
{
    // Has to come before plist_from_memory(), which would abort the process on the lists refused
    // here.
    if (!binaryObjectsAreSafe(bytes)) {
        if (error) *error = QStringLiteral("malformed property list");
        return nullptr;
    }
    plist_t root = nullptr;
    plist_from_memory(bytes.constData(), uint32_t(bytes.size()), &root);
    if (!root && error) *error = QStringLiteral("malformed property list");
    return Node(root);
}

// With no root, *error keeps the reason parseBinaryTree() gave. Otherwise it is set when the root
// itself converts to nil, and cleared on success so no older text remains.
Value valueOfTree(const Node &root, QString *error)
{
    if (!root) return {};
    KeyTable keys;
    Value v = toValue(root.get(), 0, keys);
    if (v.isNil() && error)
        *error = QStringLiteral("unsupported property list");
    else if (error)
        error->clear();
    return v;
}

} // namespace

Value parse(const QByteArray &bytes, QString *error)
{
    // The upper bound also lets parseBinaryTree() narrow the size to uint32_t without loss.
    if (bytes.isEmpty() || bytes.size() > 0x7fffffff) {
        if (error) *error = QStringLiteral("not a property list");
        return {};
    }
    if (bytes.startsWith("bplist00")) return valueOfTree(parseBinaryTree(bytes, error), error);
    return detail::valueOfXml(bytes.constData(), bytes.size(), error);
}

QByteArray writeXml(const Value &v, QString *error)
{
    return detail::xmlOf(v, false, error);
}

QByteArray writeXmlSkippingNulls(const Value &v, QString *error, qsizetype expectedSize)
{
    return detail::xmlOf(v, true, error, expectedSize);
}

QByteArray writeBinary(const Value &v, QString *error)
{
    Node root(toNode(v, error));
    if (!root) return {};
    char *bin = nullptr;
    uint32_t len = 0;
    plist_to_bin(root.get(), &bin, &len);
    // QByteArray copies the bytes, so libplist's buffer can be freed right after.
    QByteArray out(bin, qsizetype(len));
    plist_to_bin_free(bin);
    return out;
}

Value readFile(const QString &path, QString *error)
{
    ReadResult read;
    if (!takeReadAhead(path, &read)) read = readFileResult(path);
    if (error) *error = read.error;
    return read.value;
}

StoredRead readStored(const QString &path)
{
    ReadResult read;
    if (!takeReadAhead(path, &read)) read = readFileResult(path);
    return {read.outcome, read.value, read.error};
}

std::optional<Value> readGuarded(const QString &path, Shape shape, stored::Guard &guard,
                                 std::function<void()> reread)
{
    StoredRead read = readStored(path);
    const bool dictionary = shape == Shape::Dictionary;
    if (read.outcome == stored::Outcome::Read &&
        !(dictionary ? read.value.isDict() : read.value.isArray())) {
        read.outcome = stored::Outcome::Failed;
        read.error =
            dictionary ? QStringLiteral("not a dictionary") : QStringLiteral("not an array");
    }
    // Has to follow the shape check, so that the guard hears of a file with the wrong shape as
    // Failed and not as Read.
    guard.noteRead(path, read.outcome, read.error, std::move(reread));
    switch (read.outcome) {
    case stored::Outcome::Failed:
        return std::nullopt;
    case stored::Outcome::Missing:
        return dictionary ? Value(Dict()) : Value(Array());
    case stored::Outcome::Read:
        break;
    }
    return read.value;
}

bool writeFile(const QString &path, const Value &v, QString *error)
{
    const QByteArray bytes = writeXml(v, error);
    // Empty bytes mean the tree could not be written as XML; stopping here leaves the old file as
    // it was.
    if (bytes.isEmpty()) return false;
    return files::writeAtomically(path, bytes, error);
}

} // namespace fnd::plist

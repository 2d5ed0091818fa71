/*
 * Converts JSON bytes to Value trees and Value trees back to JSON. parse() has simdjson build its
 * DOM, then toValue() walks that DOM recursively and returns a tree of the app's own types. In the
 * other direction write() has writeValue() recurse over the tree, with all output appended to one
 * byte array. The QString overloads go through UTF-8 and add nothing else. Each thread keeps a
 * parser for reuse, so a DOM must be fully converted before that thread parses again.
 */
#include "platform/foundation/json.h"

#include "platform/foundation/key_cache.h"

#include <QLocale>

#include <simdjson.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace fnd::json {

namespace {

// The depth grows by one per container and the index restarts in each object; both go to the key
// cache with the member's name.
Value toValue(simdjson::dom::element e, fnd::detail::KeyCache &keys, size_t depth)
{
    using simdjson::dom::element_type;
    switch (e.type()) {
    case element_type::OBJECT: {
        const simdjson::dom::object object(e);
        Dict d;
        d.reserve(qsizetype(object.size()));
        size_t index = 0;
        for (auto field : object)
            d.set(keys.keyOf(field.key, depth, index++), toValue(field.value, keys, depth + 1));
        return d;
    }
    case element_type::ARRAY: {
        Array a;
        simdjson::dom::array arr(e);
        a.items().reserve(arr.size());
        for (auto item : arr)
            a.items().push_back(toValue(item, keys, depth + 1));
        return a;
    }
    case element_type::STRING: {
        // The switch on the type has already settled that this get succeeds, so its error is not
        // checked here or in the cases below.
        const std::string_view s = e.get_string().value_unsafe();
        return QString::fromUtf8(s.data(), qsizetype(s.size()));
    }
    case element_type::INT64:
        return Value(qint64(e.get_int64().value_unsafe()));
    case element_type::UINT64:
        // simdjson reports this type only for integers above the qint64 range, so they become
        // doubles and may lose digits: 18446744073709551615 turns into 18446744073709551616.
        return Value(double(e.get_uint64().value_unsafe()));
    case element_type::DOUBLE:
        return Value(e.get_double().value_unsafe());
    case element_type::BOOL:
        return Value(e.get_bool().value_unsafe());
    case element_type::NULL_VALUE:
        // A JSON null stays distinct from Nil, which is what parse() answers on failure.
        return Value::null();
    }
    return {};
}

simdjson::dom::parser &threadParser()
{
    thread_local simdjson::dom::parser parser;
    return parser;
}

} // namespace

Value parse(const QByteArray &bytes, QString *error)
{
    auto &parser = threadParser();
    // Large inputs get a parser of their own so one huge reply does not pin its buffers to
    // a pooled thread for the rest of the process.
    simdjson::dom::parser big;
    auto &p = bytes.size() > (8 << 20) ? big : parser;
    simdjson::dom::element root;
    // The last argument lets simdjson copy the input into a padded buffer: it reads past the end
    // of its input, and a QByteArray does not promise that room.
    const auto err = p.parse(bytes.constData(), size_t(bytes.size()), true).get(root);
    if (err) {
        if (error) *error = QString::fromUtf8(simdjson::error_message(err));
        return {};
    }
    // Clearing the text on success keeps a caller's reused string from showing an earlier failure.
    if (error) error->clear();
    fnd::detail::KeyCache keys;
    return toValue(root, keys, 0);
}

Value parse(const QString &text, QString *error)
{
    return parse(text.toUtf8(), error);
}

namespace {

// Escapes byte by byte in UTF-8. That cannot split a character, since bytes of multi-byte
// characters are all 0x80 or above and pass through unchanged.
void writeString(QByteArray &out, const QString &s)
{
    out.append('"');
    const QByteArray u = s.toUtf8();
    for (char ch : u) {
        const unsigned char c = uchar(ch);
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        case '\b':
            out.append("\\b");
            break;
        case '\f':
            out.append("\\f");
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out.append(buf);
            } else {
                out.append(ch);
            }
        }
    }
    out.append('"');
}

void writeDouble(QByteArray &out, double d)
{
    if (!std::isfinite(d)) {
        out.append("null");
        return;
    }
    // The shortest digits that read back as the same double. A plain "3" would be parsed as an
    // Int, so it becomes "3.0"; "1e+20" already reads as a double.
    QByteArray t = QByteArray::number(d, 'g', QLocale::FloatingPointShortest);
    if (!t.contains('.') && !t.contains('e') && !t.contains('n') && !t.contains('i'))
        t.append(".0");
    out.append(t);
}

void newline(QByteArray &out, Style style, int depth)
{
    if (style != Style::Pretty) return;
    out.append('\n');
    out.append(QByteArray(depth * 2, ' '));
}

void writeValue(QByteArray &out, const Value &v, Style style, int depth)
{
    switch (v.type()) {
    // The three look alike once written, so a Nil item comes back from parse() as Null.
    case Value::Type::Nil:
    case Value::Type::Null:
    case Value::Type::Object:
        out.append("null");
        break;
    case Value::Type::Bool:
        out.append(v.toBool() ? "true" : "false");
        break;
    case Value::Type::Int:
        out.append(QByteArray::number(v.toInt()));
        break;
    case Value::Type::Double:
        writeDouble(out, v.toDouble());
        break;
    case Value::Type::Float: {
        const float f = v.toFloat();
        if (!std::isfinite(f)) {
            out.append("null");
            break;
        }
        // Formatted as a float, not widened first: 0.1f as a double would print as
        // 0.10000000149011612.
        QByteArray t = floatText(f).toLatin1();
        if (!t.contains('.') && !t.contains('e')) t.append(".0");
        out.append(t);
        break;
    }
    case Value::Type::Text:
        writeString(out, v.text());
        break;
    case Value::Type::Bytes:
        writeString(out, QString::fromLatin1(v.bytes().toBase64()));
        break;
    case Value::Type::Date:
        writeDouble(out, v.date().secondsSince1970);
        break;
    case Value::Type::Array: {
        const Array a = v.array();
        // An empty container stays on one line in Pretty style too.
        if (a.isEmpty()) {
            out.append("[]");
            break;
        }
        out.append('[');
        bool first = true;
        for (const Value &item : a) {
            if (!first) out.append(',');
            first = false;
            newline(out, style, depth + 1);
            writeValue(out, item, style, depth + 1);
        }
        // The closing bracket goes back to the container's own depth, one level left of its items.
        newline(out, style, depth);
        out.append(']');
        break;
    }
    case Value::Type::Dict: {
        const Dict d = v.dict();
        if (d.isEmpty()) {
            out.append("{}");
            break;
        }
        out.append('{');
        bool first = true;
        for (const auto &[k, item] : d) {
            if (!first) out.append(',');
            first = false;
            newline(out, style, depth + 1);
            writeString(out, k);
            out.append(style == Style::Pretty ? " : " : ":");
            writeValue(out, item, style, depth + 1);
        }
        newline(out, style, depth);
        out.append('}');
        break;
    }
    }
}

} // namespace

QByteArray write(const Value &v, Style style)
{
    QByteArray out;
    writeValue(out, v, style, 0);
    return out;
}

QString writeText(const Value &v, Style style)
{
    return QString::fromUtf8(write(v, style));
}

} // namespace fnd::json

/*
 * Turns a tree of values into XML property-list text. xmlOf writes the header and passes the root
 * to write, which calls itself for the items of arrays and dictionaries; all output is appended to
 * the one buffer the Writer owns. A value the format cannot hold makes write return false through
 * each enclosing level, and xmlOf then drops the partial text. Null markers are skipped by the
 * container around them, so a null at the root is refused even with skipNulls.
 */
#include "platform/foundation/plist_xml.h"

#include <QDateTime>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace fnd::plist::detail {

namespace {

// Property-list dates count whole seconds from 2001-01-01 UTC, in 32 bits.
constexpr double kEpochOffset = 978307200.0;

class Writer
{
public:
    // The error pointer may be null; it is kept, not copied from, so its target must outlive the
    // writer.
    Writer(bool skipNulls, QString *error) : m_skipNulls(skipNulls), m_error(error) {}

    bool write(const Value &v, int depth);
    QByteArray take() { return std::move(m_out); }
    void append(const char *text) { m_out.append(text); }
    void reserve(qsizetype n) { m_out.reserve(n); }

private:
    void indent(int depth)
    {
        // Deep levels are written in chunks of sixteen: depth 35 appends 16, 16 and then 3 tabs.
        static const char tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
        for (; depth > 16; depth -= 16)
            m_out.append(tabs, 16);
        m_out.append(tabs, depth);
    }
    void element(const char *open, const char *close, const QString &text);
    void text(const QString &s);
    void reserveMore(qsizetype n);
    void number(double d);
    bool refuse(const Value &v);
    // Only null markers count; a nil or a native object is still refused when nulls are skipped.
    bool skipped(const Value &v) const { return m_skipNulls && v.isNull(); }

    bool m_skipNulls;
    QString *m_error;
    QByteArray m_out;
};

// UTF-8 of the text with the markup characters escaped. Control characters other than
// tab and line ends cannot stand in XML and are left out; a lone surrogate becomes U+FFFD.
// Written straight into the buffer: no unit needs more than five bytes ("&amp;").
void Writer::text(const QString &s)
{
    // An offset, not a pointer, because growing the buffer may move it.
    const qsizetype at = m_out.size();
    reserveMore(s.size() * 5);
    m_out.resize(at + s.size() * 5);
    char *o = m_out.data() + at;
    const char16_t *p = reinterpret_cast<const char16_t *>(s.utf16());
    const char16_t *end = p + s.size();
    auto put = [&o](const char *text, int n) {
        std::memcpy(o, text, size_t(n));
        o += n;
    };
    for (; p < end; ++p) {
        char32_t c = *p;
        if (c < 0x80) {
            if (c == '&')
                put("&amp;", 5);
            else if (c == '<')
                put("&lt;", 4);
            else if (c == '>')
                put("&gt;", 4);
            else if (c >= 0x20 || c == '\t' || c == '\n' || c == '\r')
                *o++ = char(c);
            continue;
        }
        // Taking the low half with ++p makes the loop step past the whole pair: D83D DE00 becomes
        // U+1F600, written as F0 9F 98 80. The bound on p + 1 keeps a high surrogate at the very
        // end from reading further.
        if (QChar::isHighSurrogate(c) && p + 1 < end && QChar::isLowSurrogate(p[1]))
            c = QChar::surrogateToUcs4(char16_t(c), *++p);
        else if (QChar::isSurrogate(c))
            c = 0xFFFD;
        if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
        } else {
            if (c < 0x10000) {
                *o++ = char(0xE0 | (c >> 12));
            } else {
                *o++ = char(0xF0 | (c >> 18));
                *o++ = char(0x80 | ((c >> 12) & 0x3F));
            }
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
        }
        *o++ = char(0x80 | (c & 0x3F));
    }
    // Cuts off the part of the worst-case space that was not used.
    m_out.resize(o - m_out.constData());
}

// Grows the buffer by doubling, so appends stay linear whatever resize() would do.
void Writer::reserveMore(qsizetype n)
{
    const qsizetype need = m_out.size() + n;
    if (need > m_out.capacity()) m_out.reserve(std::max(need, m_out.capacity() * 2));
}

void Writer::element(const char *open, const char *close, const QString &s)
{
    m_out.append(open);
    text(s);
    m_out.append(close);
}

// The shortest text that reads back as the same double.
void Writer::number(double d)
{
    if (std::isnan(d)) {
        m_out.append("nan");
        return;
    }
    if (std::isinf(d)) {
        m_out.append(d > 0 ? "+infinity" : "-infinity");
        return;
    }
    // The longest shortest-form double has 24 characters, so the conversion cannot run out of
    // room. The text has no terminating zero, hence the explicit length.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
    m_out.append(buffer, result.ptr - buffer);
}

bool Writer::refuse(const Value &v)
{
    if (m_error)
        *m_error = QStringLiteral("property lists cannot hold %1")
                       .arg(v.isObject() ? QStringLiteral("native objects")
                                         : QStringLiteral("null values"));
    return false;
}

bool Writer::write(const Value &v, int depth)
{
    indent(depth);
    switch (v.type()) {
    case Value::Type::Bool:
        m_out.append(v.toBool() ? "<true/>\n" : "<false/>\n");
        return true;
    case Value::Type::Int: {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, v.toInt());
        m_out.append("<integer>").append(buffer, result.ptr - buffer).append("</integer>\n");
        return true;
    }
    // Widening 0.3f directly would print 0.30000001192092896.
    case Value::Type::Double:
    case Value::Type::Float:
        m_out.append("<real>");
        // A float goes through its shortest decimal form so 0.3f reads back as 0.3.
        number(v.isFloat() ? floatText(v.toFloat()).toDouble() : v.toDouble());
        m_out.append("</real>\n");
        return true;
    case Value::Type::Text:
        element("<string>", "</string>\n", v.text());
        return true;
    case Value::Type::Bytes:
        m_out.append("<data>").append(v.bytes().toBase64()).append("</data>\n");
        return true;
    case Value::Type::Date: {
        double t = v.date().secondsSince1970 - kEpochOffset;
        // Rounds down, also before 2001 (-1.5 becomes -2), and clamps to the 32-bit range, whose
        // top is 2069-01-19T03:14:07Z. A date that is not finite becomes 2001-01-01T00:00:00Z.
        t = std::isfinite(t) ? std::clamp(std::floor(t), -2147483648.0, 2147483647.0) : 0.0;
        const QDateTime when = QDateTime::fromSecsSinceEpoch(qint64(t + kEpochOffset), Qt::UTC);
        m_out.append("<date>").append(when.toString(Qt::ISODate).toLatin1()).append("</date>\n");
        return true;
    }
    case Value::Type::Array: {
        const Array items = v.array();
        // True for an empty array as well as for one holding nothing but skipped nulls, so both
        // take the short form.
        if (std::all_of(items.begin(), items.end(),
                        [this](const Value &item) { return skipped(item); })) {
            m_out.append("<array/>\n");
            return true;
        }
        m_out.append("<array>\n");
        // Skipped nulls leave no gap: 1, null, 2 is written as two elements, and later items move
        // up.
        for (const Value &item : items)
            if (!skipped(item) && !write(item, depth + 1)) return false;
        indent(depth);
        m_out.append("</array>\n");
        return true;
    }
    case Value::Type::Dict: {
        const Dict entries = v.dict();
        if (std::all_of(entries.begin(), entries.end(),
                        [this](const Dict::Entry &e) { return skipped(e.second); })) {
            m_out.append("<dict/>\n");
            return true;
        }
        m_out.append("<dict>\n");
        for (const auto &[key, item] : entries) {
            // Must come before the key is written: the reader would take the next key element as
            // the value of a key left without one.
            if (skipped(item)) continue;
            indent(depth + 1);
            element("<key>", "</key>\n", key);
            if (!write(item, depth + 1)) return false;
        }
        indent(depth);
        m_out.append("</dict>\n");
        return true;
    }
    case Value::Type::Nil:
    case Value::Type::Null:
    case Value::Type::Object:
        return refuse(v);
    }
    // Reached only by a type that no case names; it is refused too.
    return refuse(v);
}

} // namespace

// Success never gives empty text, since the header is always there, so emptiness alone signals
// failure. On success *error is left as it was.
QByteArray xmlOf(const Value &v, bool skipNulls, QString *error, qsizetype expectedSize)
{
    Writer writer(skipNulls, error);
    // An eighth is added to the estimate, so 8000 reserves 9000 bytes; a low estimate only costs
    // regrowth.
    writer.reserve(expectedSize + expectedSize / 8);
    writer.append("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n");
    if (!writer.write(v, 0)) return {};
    writer.append("</plist>\n");
    return writer.take();
}

} // namespace fnd::plist::detail

#include "platform/foundation/plist_xml.h"

#include "platform/foundation/key_cache.h"
#include "platform/foundation/plist_xml_split.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <string_view>
#include <variant>
#include <vector>

namespace fnd::plist::detail {

namespace {

// Property-list dates count from 2001-01-01 UTC.
constexpr double kEpochOffset = 978307200.0;
// Values nested deeper than this are left out (their dictionary keys too), as the binary
// reader's conversion does.
constexpr size_t kMaxDepth = 512;
// Documents from this size on are read on up to this many threads.
constexpr qsizetype kSplitFrom = qsizetype(1) << 20;
constexpr unsigned kMaxThreads = 4;

using Bytes = std::string_view;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
qint64 daysFromCivil(qint64 y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const qint64 era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = unsigned(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + qint64(doe) - 719468;
}

// "2001-01-01T00:00:00Z" as seconds since 1970; 0 when it is not one.
double dateOf(Bytes text)
{
    int field[6] = {0, 0, 0, 0, 0, 0};
    const char separators[] = {'-', '-', 'T', ':', ':'};
    const char *p = text.data();
    const char *end = p + text.size();
    for (int i = 0; i < 6; ++i) {
        const auto [next, ec] = std::from_chars(p, end, field[i]);
        if (ec != std::errc() || (i < 5 && (next == end || *next != separators[i]))) return 0;
        p = next + (i < 5 ? 1 : 0);
    }
    if (field[1] < 1 || field[1] > 12 || field[2] < 1 || field[2] > 31) return 0;
    return double(daysFromCivil(field[0], unsigned(field[1]), unsigned(field[2]))) * 86400.0 +
           field[3] * 3600.0 + field[4] * 60.0 + field[5];
}

// An integer as the property-list reader has always taken it: a sign, then digits in the
// base their prefix gives (0x hexadecimal, 0 octal), anything after them ignored; past 64
// bits it saturates. Negative values wrap into two's complement.
qint64 integerOf(Bytes text)
{
    std::string digits(text);
    const char *s = digits.c_str();
    bool negative = false;
    if (*s == '-' || *s == '+') {
        negative = *s == '-';
        ++s;
    }
    const unsigned long long u = std::strtoull(s, nullptr, 0);
    return qint64(negative ? 0 - u : u);
}

double realOf(Bytes text)
{
    const char *p = text.data();
    const char *end = p + text.size();
    if (p < end && *p == '+') ++p;
    double d = 0;
    std::from_chars(p, end, d);
    return d;
}

class Reader
{
public:
    // depthBase: how many containers enclose the text (a run of a dictionary's entries).
    Reader(const char *data, qsizetype size, size_t depthBase = 0)
        : m_p(data), m_end(data + size), m_depthBase(depthBase)
    {
    }

    // The document's value.
    Value read();
    // The text as the entries of one dictionary; nil when it is anything else.
    std::optional<Dict> readEntries();
    // Reading the document, the element at open (up to end) is taken to be value.
    void substitute(const char *open, const char *end, Value value)
    {
        m_substitute = Substitute{open, end, std::move(value)};
    }
    const QString &error() const { return m_error; }

private:
    struct Frame
    {
        std::variant<Dict, Array> items;
        QString key;
        bool hasKey = false;
        bool isDict() const { return items.index() == 0; }
        Dict &dict() { return std::get<Dict>(items); }
    };
    struct Tag
    {
        Bytes name;
        bool empty = false;
    };

    bool fail(const char *why)
    {
        if (m_error.isEmpty()) m_error = QString::fromLatin1(why);
        return false;
    }
    Value failed(const char *why)
    {
        fail(why);
        return {};
    }
    void skipSpace()
    {
        while (m_p < m_end && isSpace(*m_p))
            ++m_p;
    }
    bool startsWith(const char *s) const
    {
        const size_t n = std::strlen(s);
        return size_t(m_end - m_p) >= n && std::memcmp(m_p, s, n) == 0;
    }
    // Moves past the next occurrence of s; false when there is none.
    bool skipPast(const char *s)
    {
        const size_t n = std::strlen(s);
        for (const char *at = m_p; size_t(m_end - at) >= n; ++at) {
            at = static_cast<const char *>(std::memchr(at, s[0], size_t(m_end - at)));
            if (!at || size_t(m_end - at) < n) break;
            if (std::memcmp(at, s, n) == 0) {
                m_p = at + n;
                return true;
            }
        }
        m_p = m_end;
        return false;
    }
    struct Substitute
    {
        const char *open;
        const char *end;
        Value value;
    };

    size_t depth() const { return m_depthBase + m_stack.size(); }
    bool step(bool &inPlist);
    bool skipMarkup();
    bool readTag(Tag &tag);
    bool readText(Bytes name, bool skipLeadingSpace, bool entities, std::string &scratch,
                  Bytes &text);
    bool readScalar(const Tag &tag, Value &value, bool &isKey, QString &key);
    bool attach(Value value);
    bool decodeEntities(Bytes raw, std::string &out);

    const char *m_p;
    const char *m_end;
    size_t m_depthBase;
    std::optional<Substitute> m_substitute;
    QString m_error;
    std::vector<Frame> m_stack;
    Value m_root;
    bool m_haveRoot = false;
    fnd::detail::KeyCache m_keys;
    std::string m_scratch;
};

// Declarations, comments and a document type between elements.
bool Reader::skipMarkup()
{
    if (startsWith("<?")) return skipPast("?>") || fail("unterminated declaration");
    if (startsWith("<!--")) {
        m_p += 4;
        return skipPast("-->") || fail("unterminated comment");
    }
    if (startsWith("<!DOCTYPE")) {
        m_p += 9;
        while (m_p < m_end && *m_p != '>' && *m_p != '[') {
            if (*m_p == '"') {
                ++m_p;
                if (!skipPast("\"")) return fail("unterminated quote");
                continue;
            }
            ++m_p;
        }
        if (m_p >= m_end) return fail("unterminated document type");
        if (*m_p == '[') return skipPast("]>") || fail("unterminated document type");
        ++m_p;
        return true;
    }
    return fail("unexpected markup");
}

// At '<' of an element tag: its name (with a leading '/' for a closing tag) and whether it
// is empty ("<dict/>"); attributes are skipped.
bool Reader::readTag(Tag &tag)
{
    const char *start = ++m_p;
    while (m_p < m_end && !isSpace(*m_p) && *m_p != '>' && *m_p != '/' && *m_p != '<')
        ++m_p;
    if (m_p < m_end && *m_p == '/' && m_p == start) ++m_p; // the slash of a closing tag
    while (m_p < m_end && !isSpace(*m_p) && *m_p != '>' && *m_p != '/' && *m_p != '<')
        ++m_p;
    tag.name = Bytes(start, size_t(m_p - start));
    while (m_p < m_end && *m_p != '>' && *m_p != '<') {
        if (*m_p == '"') {
            ++m_p;
            if (!skipPast("\"")) return fail("unterminated attribute");
            continue;
        }
        ++m_p;
    }
    if (m_p >= m_end || *m_p != '>') return fail("unterminated tag");
    tag.empty = m_p[-1] == '/' && m_p - 1 >= start + tag.name.size();
    ++m_p;
    return !tag.name.empty() || fail("empty tag name");
}

// The text of an element up to its closing tag, which is consumed. Comments inside are
// dropped, CDATA sections taken as they are, entities decoded when asked; any other markup
// is an error. The text points into the input when it can, else into scratch.
bool Reader::readText(Bytes name, bool skipLeadingSpace, bool entities, std::string &scratch,
                      Bytes &text)
{
    if (skipLeadingSpace) skipSpace();
    bool copied = false;
    scratch.clear();
    for (;;) {
        const char *lt = static_cast<const char *>(std::memchr(m_p, '<', size_t(m_end - m_p)));
        if (!lt) return fail("unterminated text");
        const Bytes piece(m_p, size_t(lt - m_p));
        const bool plain = !entities || piece.find('&') == Bytes::npos;
        m_p = lt;
        if (startsWith("</")) {
            if (!copied && plain) {
                text = piece;
            } else {
                if (plain)
                    scratch.append(piece);
                else if (!decodeEntities(piece, scratch))
                    return false;
                text = scratch;
            }
            m_p += 2;
            if (size_t(m_end - m_p) < name.size() ||
                std::memcmp(m_p, name.data(), name.size()) != 0)
                return fail("mismatched closing tag");
            m_p += name.size();
            skipSpace();
            if (m_p >= m_end || *m_p != '>') return fail("bad closing tag");
            ++m_p;
            return true;
        }
        if (plain)
            scratch.append(piece);
        else if (!decodeEntities(piece, scratch))
            return false;
        copied = true;
        if (startsWith("<!--")) {
            m_p += 4;
            if (!skipPast("-->")) return fail("unterminated comment");
        } else if (startsWith("<![CDATA[")) {
            m_p += 9;
            const char *from = m_p;
            if (!skipPast("]]>")) return fail("unterminated CDATA section");
            scratch.append(from, size_t(m_p - 3 - from));
        } else {
            return fail("markup inside text");
        }
    }
}

// The five predefined entities and character references; anything else is an error.
bool Reader::decodeEntities(Bytes raw, std::string &out)
{
    for (size_t i = 0; i < raw.size();) {
        const size_t amp = raw.find('&', i);
        out.append(raw.substr(i, amp == Bytes::npos ? Bytes::npos : amp - i));
        if (amp == Bytes::npos) break;
        const size_t semi = raw.find(';', amp);
        if (semi == Bytes::npos || semi - amp > 10) return fail("bad entity");
        const Bytes name = raw.substr(amp + 1, semi - amp - 1);
        i = semi + 1;
        if (name == "amp")
            out += '&';
        else if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() >= 2 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const Bytes digits = name.substr(hex ? 2 : 1);
            quint32 c = 0;
            const auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), c, hex ? 16 : 10);
            if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() ||
                c == 0 || c > 0x10FFFF)
                return fail("bad character reference");
            if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
            if (c < 0x80) {
                out += char(c);
            } else if (c < 0x800) {
                out += char(0xC0 | (c >> 6));
                out += char(0x80 | (c & 0x3F));
            } else if (c < 0x10000) {
                out += char(0xE0 | (c >> 12));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            } else {
                out += char(0xF0 | (c >> 18));
                out += char(0x80 | ((c >> 12) & 0x3F));
                out += char(0x80 | ((c >> 6) & 0x3F));
                out += char(0x80 | (c & 0x3F));
            }
        } else {
            return fail("unknown entity");
        }
    }
    return true;
}

// A value element that holds text (or nothing); a key of a dictionary sets isKey.
bool Reader::readScalar(const Tag &tag, Value &value, bool &isKey, QString &key)
{
    const Bytes name = tag.name;
    const bool keyHere =
        name == "key" && !m_stack.empty() && m_stack.back().isDict() && !m_stack.back().hasKey;
    if (name == "string" || name == "key") {
        Bytes text;
        if (!tag.empty && !readText(name, false, true, m_scratch, text)) return false;
        if (keyHere) {
            isKey = true;
            key = m_keys.keyOf(text, depth(), size_t(m_stack.back().dict().size()));
        } else {
            value = QString::fromUtf8(text.data(), qsizetype(text.size()));
        }
        return true;
    }
    if (name == "true" || name == "false") {
        Bytes ignored;
        if (!tag.empty && !readText(name, true, false, m_scratch, ignored)) return false;
        value = Value(name == "true");
        return true;
    }
    Bytes text;
    if (!tag.empty && !readText(name, true, false, m_scratch, text)) return false;
    if (name == "integer")
        value = Value(integerOf(text));
    else if (name == "real")
        value = Value(realOf(text));
    else if (name == "date")
        value = Value(Date{tag.empty ? kEpochOffset : dateOf(text)});
    else if (name == "data")
        value =
            QByteArray::fromBase64(QByteArray::fromRawData(text.data(), qsizetype(text.size())));
    else
        return fail("unknown element");
    return true;
}

// Puts a finished value into the open container, or makes it the document's value.
bool Reader::attach(Value value)
{
    if (m_stack.empty()) {
        m_root = std::move(value);
        m_haveRoot = true;
        return true;
    }
    Frame &top = m_stack.back();
    const bool tooDeep = depth() > kMaxDepth;
    if (top.isDict()) {
        if (!top.hasKey) return fail("dictionary value without a key");
        top.dict().set(top.key, tooDeep ? Value() : std::move(value));
        top.hasKey = false;
    } else if (!tooDeep) {
        std::get<Array>(top.items).items().push_back(std::move(value));
    }
    return true;
}

// Reads the markup at the current place (after space): a tag, text element or comment.
bool Reader::step(bool &inPlist)
{
    if (*m_p != '<') return fail("text outside elements");
    if (m_substitute && m_p == m_substitute->open) {
        m_p = m_substitute->end;
        Value value = std::move(m_substitute->value);
        m_substitute.reset();
        return attach(std::move(value));
    }
    if (startsWith("<?") || startsWith("<!")) return skipMarkup();
    Tag tag;
    if (!readTag(tag)) return false;
    const Bytes name = tag.name;
    if (name == "plist") {
        if (inPlist || !m_stack.empty() || tag.empty) return fail("misplaced plist element");
        inPlist = true;
    } else if (name == "/plist") {
        return fail(m_stack.empty() ? "empty plist" : "unclosed container");
    } else if (name == "dict" || name == "array") {
        const bool isDict = name == "dict";
        if (tag.empty) return attach(isDict ? Value(Dict()) : Value(Array()));
        if (isDict)
            m_stack.push_back(Frame{std::variant<Dict, Array>(std::in_place_index<0>), QString()});
        else
            m_stack.push_back(Frame{std::variant<Dict, Array>(std::in_place_index<1>), QString()});
    } else if (name == "/dict" || name == "/array") {
        if (m_stack.empty() || m_stack.back().isDict() != (name == "/dict"))
            return fail("mismatched closing tag");
        Frame done = std::move(m_stack.back());
        m_stack.pop_back();
        return attach(done.isDict() ? Value(done.dict()) : Value(std::get<Array>(done.items)));
    } else {
        Value value;
        bool isKey = false;
        QString key;
        if (!readScalar(tag, value, isKey, key)) return false;
        if (!isKey) return attach(std::move(value));
        m_stack.back().key = std::move(key);
        m_stack.back().hasKey = true;
    }
    return true;
}

Value Reader::read()
{
    bool inPlist = false;
    while (!m_haveRoot) {
        skipSpace();
        if (m_p >= m_end) return failed(m_stack.empty() ? "no value" : "unclosed container");
        if (!step(inPlist)) return {};
    }
    return m_root;
}

std::optional<Dict> Reader::readEntries()
{
    m_stack.push_back(Frame{std::variant<Dict, Array>(std::in_place_index<0>), QString()});
    bool inPlist = false;
    for (;;) {
        skipSpace();
        if (m_p >= m_end) break;
        if (!step(inPlist) || m_stack.empty()) return std::nullopt;
    }
    if (m_stack.size() != 1 || m_stack.back().hasKey) return std::nullopt;
    return std::move(m_stack.back().dict());
}

// A big document's widest dictionary read on several threads (plist_xml_split.h), then the
// rest of the document around it; nil when the document is not split or a run does not
// read, and then the whole document is read on one thread, which tells what is wrong. The
// helper threads start before the split is found: making a thread and its heap takes about
// as long as finding the split.
Value readSplit(const char *data, qsizetype size)
{
    const size_t parts =
        std::min<size_t>(kMaxThreads, std::max(1u, std::thread::hardware_concurrency()));
    if (parts < 2) return {};
    XmlSplit split;
    std::vector<std::optional<Dict>> read(parts);
    const auto readRun = [&](size_t i) {
        if (i + 1 < split.bounds.size())
            read[i] = Reader(split.bounds[i], split.bounds[i + 1] - split.bounds[i], split.depth)
                          .readEntries();
    };
    std::promise<void> found;
    const std::shared_future<void> splitFound = found.get_future().share();
    std::vector<std::thread> threads;
    std::vector<size_t> unthreaded;
    for (size_t i = 1; i < parts; ++i) {
        try {
            threads.emplace_back([&readRun, splitFound, i] {
                splitFound.wait();
                readRun(i);
            });
        } catch (const std::system_error &) {
            unthreaded.push_back(i); // no thread to be had: read it here
        }
    }
    try {
        split = splitXml(data, size_t(size), parts);
    } catch (const std::bad_alloc &) {
        // No split without memory for it: the helpers read nothing, the document is read whole.
    }
    found.set_value();
    for (size_t i : unthreaded)
        readRun(i);
    readRun(0);
    for (std::thread &t : threads)
        t.join();
    if (split.bounds.size() < 3) return {};
    const size_t runs = split.bounds.size() - 1;
    for (size_t i = 0; i < runs; ++i) {
        if (!read[i]) return {};
    }
    qsizetype entries = 0;
    for (size_t i = 0; i < runs; ++i)
        entries += read[i]->size();
    Dict joined = std::move(*read[0]);
    joined.reserve(entries);
    for (size_t i = 1; i < runs; ++i)
        joined.merge(*read[i]);
    Reader whole(data, size);
    whole.substitute(split.open, split.end, Value(std::move(joined)));
    return whole.read();
}

} // namespace

Value valueOfXml(const char *data, qsizetype size, QString *error)
{
    if (size >= kSplitFrom) {
        Value v = readSplit(data, size);
        if (!v.isNil()) {
            if (error) error->clear();
            return v;
        }
    }
    Reader reader(data, size);
    Value v = reader.read();
    if (error)
        *error = v.isNil() ? QStringLiteral("malformed property list: %1").arg(reader.error())
                           : QString();
    return v;
}

} // namespace fnd::plist::detail

#include "platform/foundation/text_encoding.h"

#include "platform/foundation/memory_hints.h"

#include <iconv.h>
#include <simdjson.h>

#include <cerrno>
#include <cstring>

namespace fnd::encoding {

namespace {

struct Entry
{
    quint32 number;
    const char *name;
};

constexpr Entry kTable[] = {
    {1, "ASCII"},
    {3, "EUC-JP"},
    {4, "UTF-8"},
    {5, "ISO-8859-1"},
    {8, "SHIFT_JIS"},
    {10, "UTF-16"},
    {12, "WINDOWS-1252"},
    {21, "ISO-2022-JP"},
    {0x90000100, "UTF-16BE"},
    {0x94000100, "UTF-16LE"},
    {0x8C000100, "UTF-32"},
    {0x80000632, "GB18030"},
    {0x80000631, "GBK"},
    {0x80000930, "EUC-CN"},
    {0x80000A03, "BIG5"},
    {0x80000A06, "BIG5-HKSCS"},
    {0x80000940, "EUC-KR"},
    {0x80000422, "CP949"},
    {0x80000A02, "KOI8-R"},
    {0x80000502, "WINDOWS-1251"},
};

// Output buffers iconv writes into: bytes when encoding, UTF-16 text when decoding (straight
// into the string's storage, so a long page is not copied once more).
template <class Out> char *bytesOf(Out &out)
{
    return reinterpret_cast<char *>(out.data());
}
template <class Out> size_t byteSize(const Out &out)
{
    return size_t(out.size()) * sizeof(*out.constData());
}
template <class Out> void resizeBytes(Out &out, size_t bytes)
{
    out.resize(qsizetype(bytes / sizeof(*out.constData())));
    memory::adviseHugePages(bytesOf(out), byteSize(out));
}

class Converter
{
public:
    Converter(const char *to, const char *from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (valid()) iconv_close(m_cd);
    }
    Converter(const Converter &) = delete;
    Converter &operator=(const Converter &) = delete;
    bool valid() const { return m_cd != iconv_t(-1); }

    // Converts all of in into an output of about initialBytes (grown as needed); nullopt on
    // an invalid or unconvertible sequence unless lossy, in which case each bad input byte
    // becomes replacement (in the output encoding).
    template <class Out>
    std::optional<Out> run(const QByteArray &in, size_t initialBytes,
                           const QByteArray &replacement = {}, bool lossy = false)
    {
        Out out;
        resizeBytes(out, initialBytes);
        char *src = const_cast<char *>(in.constData());
        size_t srcLeft = size_t(in.size());
        size_t used = 0;
        while (srcLeft > 0) {
            char *dst = bytesOf(out) + used;
            size_t dstLeft = byteSize(out) - used;
            const size_t rc = iconv(m_cd, &src, &srcLeft, &dst, &dstLeft);
            used = byteSize(out) - dstLeft;
            if (rc != size_t(-1)) continue;
            if (errno == E2BIG) {
                resizeBytes(out, byteSize(out) * 2);
                continue;
            }
            if (!lossy) return std::nullopt;
            // EILSEQ or EINVAL: skip one byte and put the replacement in its place.
            ++src;
            --srcLeft;
            if (byteSize(out) < used + size_t(replacement.size()) + 16)
                resizeBytes(out, used + size_t(replacement.size()) + 16);
            std::memcpy(bytesOf(out) + used, replacement.constData(), size_t(replacement.size()));
            used += size_t(replacement.size());
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        // Flush any shift state (stateful encodings such as ISO-2022-JP).
        for (;;) {
            char *dst = bytesOf(out) + used;
            size_t dstLeft = byteSize(out) - used;
            const size_t rc = iconv(m_cd, nullptr, nullptr, &dst, &dstLeft);
            used = byteSize(out) - dstLeft;
            if (rc != size_t(-1) || errno != E2BIG) break;
            resizeBytes(out, byteSize(out) * 2);
        }
        out.resize(qsizetype(used / sizeof(*out.constData())));
        return out;
    }

private:
    iconv_t m_cd;
};

} // namespace

QByteArray iconvName(quint32 encoding)
{
    for (const Entry &e : kTable)
        if (e.number == encoding) return QByteArray(e.name);
    return {};
}

bool isKnown(quint32 encoding)
{
    return !iconvName(encoding).isEmpty();
}

std::optional<QByteArray> encode(const QString &text, quint32 encoding)
{
    if (encoding == kUTF8) return text.toUtf8();
    const QByteArray name = iconvName(encoding);
    if (name.isEmpty()) return std::nullopt;
    Converter c(name.constData(), "UTF-16LE");
    if (!c.valid()) return std::nullopt;
    const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    return c.run<QByteArray>(utf16, size_t(utf16.size()) * 2 + 16);
}

namespace {

// Every encoding of the table needs at most one UTF-16 unit per input byte, give or take a
// shift sequence; run() grows the buffer if one does not.
size_t utf16Capacity(const QByteArray &bytes)
{
    return (size_t(bytes.size()) + 16) * 2;
}

std::optional<QString> decodeWith(const QByteArray &bytes, quint32 encoding, bool lossy)
{
    const QByteArray name = iconvName(encoding);
    if (name.isEmpty()) return std::nullopt;
    Converter c("UTF-16LE", name.constData());
    if (!c.valid()) return std::nullopt;
    static const QByteArray kReplacement("\xfd\xff", 2); // U+FFFD in UTF-16LE
    auto s = c.run<QString>(bytes, utf16Capacity(bytes), kReplacement, lossy);
    // iconv keeps a leading byte-order mark of "UTF-16"/"UTF-32" input only as a marker.
    if (s && s->startsWith(QChar(0xFEFF))) s->remove(0, 1);
    return s;
}

} // namespace

std::optional<QString> decode(const QByteArray &bytes, quint32 encoding)
{
    if (encoding == kUTF8) {
        // Strict UTF-8: invalid sequences fail rather than becoming replacement characters.
        Converter c("UTF-16LE", "UTF-8");
        return c.run<QString>(bytes, utf16Capacity(bytes));
    }
    return decodeWith(bytes, encoding, false);
}

QString decodeLossy(const QByteArray &bytes, quint32 encoding)
{
    if (encoding == kUTF8) return QString::fromUtf8(bytes);
    return decodeWith(bytes, encoding, true).value_or(QString());
}

bool isValidUtf8(const QByteArray &bytes)
{
    return simdjson::validate_utf8(bytes.constData(), size_t(bytes.size()));
}

QByteArray dropInvalidUtf8(const QByteArray &bytes)
{
    // Well-formed sequences only (no overlong forms, no surrogates, nothing past U+10FFFF).
    // glibc's UTF-8 to UTF-8 conversion lets lead bytes F5-F7 through, so the check is ours.
    QByteArray out;
    out.reserve(bytes.size());
    const auto *p = reinterpret_cast<const uchar *>(bytes.constData());
    const qsizetype n = bytes.size();
    auto inRange = [&](qsizetype i, uchar lo, uchar hi) {
        return i < n && p[i] >= lo && p[i] <= hi;
    };
    for (qsizetype i = 0; i < n;) {
        const uchar b = p[i];
        qsizetype len = 0;
        if (b < 0x80)
            len = 1;
        else if (b >= 0xC2 && b <= 0xDF)
            len = inRange(i + 1, 0x80, 0xBF) ? 2 : 0;
        else if (b >= 0xE0 && b <= 0xEF) {
            const uchar lo = b == 0xE0 ? 0xA0 : 0x80;
            const uchar hi = b == 0xED ? 0x9F : 0xBF;
            len = inRange(i + 1, lo, hi) && inRange(i + 2, 0x80, 0xBF) ? 3 : 0;
        } else if (b >= 0xF0 && b <= 0xF4) {
            const uchar lo = b == 0xF0 ? 0x90 : 0x80;
            const uchar hi = b == 0xF4 ? 0x8F : 0xBF;
            len = inRange(i + 1, lo, hi) && inRange(i + 2, 0x80, 0xBF) && inRange(i + 3, 0x80, 0xBF)
                      ? 4
                      : 0;
        }
        if (len == 0) {
            ++i; // drop the byte that cannot start a sequence here
            continue;
        }
        out.append(bytes.constData() + i, len);
        i += len;
    }
    return out;
}

} // namespace fnd::encoding

/*
 * Converts text, bytes and values into other forms: percent encoding, digests, Base64, decoded
 * text, JSON and generated ids. Text becomes bytes first, as UTF-8 unless the caller names an
 * encoding, and the local helpers do the byte work. Conversions that can fail return an empty
 * optional instead of a partial result. Byte decoding is layered: parseObjectToString() uses
 * parseDataToString(), which tries parseDataToStringIn() on the raw bytes and then on cleaned
 * ones. Two things outlast a call: MD5 digests in the shared memory cache and ids in the user
 * defaults.
 */
#include "core/toolbox/LCCommonTool.h"

#include "platform/foundation/clock.h"
#include "platform/foundation/json.h"
#include "platform/foundation/text_encoding.h"
#include "platform/foundation/user_defaults.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

#include <cmath>
#include <cstring>

using fnd::Value;

// Digests come from Qt's own MD5 and SHA-1: they are short inputs hashed again and again
// (table and cache-file names), where Qt's direct call beats a provider lookup per digest.

namespace {

// RFC 3986 unreserved characters, its sub-delimiters, and ":", "@", "/", "?": the set a
// URL query may hold as it is.
bool isQueryAllowed(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    // strchr() also matches the terminating zero of its string, so a zero byte would count as
    // allowed without the second test.
    return std::strchr("-._~!$&'()*+,;=:@/?", c) != nullptr && c != '\0';
}

// Works byte by byte, so a character of several bytes becomes several escapes: U+4E2D in UTF-8
// gives "%E4%B8%AD". The reserve covers the worst case, three characters for each byte.
QString percentEscaped(const QByteArray &bytes)
{
    static const char kHex[] = "0123456789ABCDEF";
    QString out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        if (isQueryAllowed(c)) {
            out.append(QLatin1Char(c));
        } else {
            // char may be signed; without the cast a byte above 0x7F could shift to a negative
            // index into kHex.
            const uchar b = uchar(c);
            out.append(u'%').append(QLatin1Char(kHex[b >> 4])).append(QLatin1Char(kHex[b & 15]));
        }
    }
    return out;
}

// Returns -1 for a character that is not a hex digit, which getUrlDecode() relies on to spot a
// malformed escape.
int hexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Strict UTF-8; a leading byte-order mark is not part of the text.
std::optional<QString> decodeUtf8(const QByteArray &data)
{
    auto text = fnd::encoding::decode(data, fnd::encoding::kUTF8);
    if (text && text->startsWith(QChar(0xFEFF))) text->remove(0, 1);
    return text;
}

// The length follows from the algorithm: 32 digits for MD5, 40 for SHA-1. randomId() counts on the
// result not being empty, or its loop would not end.
QString digestHex(const QByteArray &bytes, QCryptographicHash::Algorithm algorithm)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, algorithm).toHex());
}

// What the platform's JSON writer accepts: containers of texts, finite numbers, booleans
// and null markers.
bool isJsonValue(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Null:
    case Value::Type::Bool:
    case Value::Type::Int:
    case Value::Type::Text:
        return true;
    case Value::Type::Double:
    case Value::Type::Float:
        // JSON has no form for NaN or infinity.
        return std::isfinite(v.toDouble());
    case Value::Type::Array:
        // One unacceptable item at any depth rejects the whole container; an empty container
        // passes.
        for (const Value &item : v.array())
            if (!isJsonValue(item)) return false;
        return true;
    case Value::Type::Dict:
        for (const auto &entry : v.dict())
            if (!isJsonValue(entry.second)) return false;
        return true;
    default:
        return false;
    }
}

// The outermost value must be a container, so a bare text or number is refused although it may
// appear inside one.
bool isJsonObject(const Value &v)
{
    return (v.isArray() || v.isDict()) && isJsonValue(v);
}

} // namespace

// ---- URL encoding

QString LCCommonTool::getUrlEncode(const QString &text)
{
    return percentEscaped(text.toUtf8());
}

std::optional<QString> LCCommonTool::getUrlEncode(const QString &text, quint32 encoding)
{
    // The escapes depend on the encoding: U+4E2D gives "%D6%D0" in GB18030, not the three escapes
    // of UTF-8.
    const auto bytes = fnd::encoding::encode(text, encoding);
    if (!bytes) return std::nullopt;
    return percentEscaped(*bytes);
}

std::optional<QString> LCCommonTool::getUrlDecode(const QString &text)
{
    const QByteArray in = text.toUtf8();
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '%') {
            out.append(in[i]);
            continue;
        }
        // Both digits must lie inside the input, so "%4" at the end fails. A bad first digit
        // leaves lo at -1 too, and the single test below covers both.
        const int hi = i + 2 < in.size() ? hexValue(in[i + 1]) : -1;
        const int lo = hi >= 0 ? hexValue(in[i + 2]) : -1;
        if (lo < 0) return std::nullopt;
        out.append(char(hi * 16 + lo));
        // Together with the loop's own step this passes all three characters of the escape.
        i += 2;
    }
    // Decoded only once all bytes are collected, because one character may span several escapes.
    return fnd::encoding::decode(out, fnd::encoding::kUTF8);
}

// ---- Digests and Base64

std::optional<QString> LCCommonTool::getMd5String(const Value &text, bool cache)
{
    if (!text.isNonEmptyText()) return std::nullopt;
    const QString input = text.text();
    auto digest = [&input]() -> Value {
        return digestHex(input.toUtf8(), QCryptographicHash::Md5);
    };
    // Long texts are hashed afresh each time, since the cache key is the whole text and would stay
    // in memory with its digest.
    if (!cache || input.size() > kMaxDigestCacheKey) return digest().text();
    return cachedValue(QStringLiteral("cct_md5"), input, digest, kDigestCacheEmptyAt).text();
}

QString LCCommonTool::getMd5StringWithData(const QByteArray &data)
{
    return digestHex(data, QCryptographicHash::Md5);
}

std::optional<QString> LCCommonTool::getSha1(const Value &text)
{
    if (!text.isNonEmptyText()) return std::nullopt;
    return digestHex(text.text().toUtf8(), QCryptographicHash::Sha1);
}

std::optional<QString> LCCommonTool::base64EncodeString(const Value &text)
{
    // Unlike the digests, an empty text is accepted here and gives an empty result.
    if (!text.isText()) return std::nullopt;
    return QString::fromLatin1(text.text().toUtf8().toBase64());
}

std::optional<QString> LCCommonTool::base64DecodeString(const Value &text)
{
    if (!text.isText()) return std::nullopt;
    const QString &s = text.text();
    // Checked before toLatin1(), whose result is undefined for characters outside Latin-1.
    for (QChar c : s)
        if (c.unicode() > 0x7F) return std::nullopt;
    // Without the abort flag Qt skips invalid characters and decodes the rest.
    const auto decoded = QByteArray::fromBase64Encoding(
        s.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return fnd::encoding::decode(*decoded, fnd::encoding::kUTF8);
}

// ---- Decoding page bytes

QByteArray LCCommonTool::cleanUTF8Data(const QByteArray &data)
{
    return fnd::encoding::dropInvalidUtf8(data);
}

std::optional<QString> LCCommonTool::parseDataToStringIn(const QByteArray &data, quint32 encoding)
{
    if (encoding == 0) {
        // Strict UTF-8 goes first because its bytes often form valid GB18030 pairs as well; the
        // other order would turn such text into wrong characters.
        if (auto text = decodeUtf8(data)) return text;
        return fnd::encoding::decode(data, fnd::encoding::kGB18030);
    }
    if (encoding == fnd::encoding::kUTF8) return decodeUtf8(data);
    return fnd::encoding::decode(data, encoding);
}

std::optional<QString> LCCommonTool::parseDataToString(const QByteArray &data, quint32 encoding)
{
    // Cleaning waits until the raw bytes fail, as it would strip valid bytes from text in another
    // encoding. With encoding 0, "AB" followed by byte 0xFF fits neither decoder; the retry drops
    // that byte and gives "AB".
    if (auto text = parseDataToStringIn(data, encoding)) return text;
    return parseDataToStringIn(cleanUTF8Data(data), encoding);
}

// ---- Values as text

std::optional<QString> LCCommonTool::parseObjectToString(const Value &value,
                                                         const fnd::CharacterSet *trimmingCharSet)
{
    std::optional<QString> text;
    switch (value.type()) {
    case Value::Type::Nil:
    case Value::Type::Null:
        return std::nullopt;
    case Value::Type::Text:
    case Value::Type::Bool:
    case Value::Type::Int:
    case Value::Type::Double:
    case Value::Type::Float:
        text = value.toString();
        break;
    case Value::Type::Bytes:
        text = parseDataToString(value.bytes(), 0);
        break;
    case Value::Type::Array:
    case Value::Type::Dict:
        if (isJsonObject(value)) text = fnd::json::writeText(value, fnd::json::Style::Compact);
        break;
    default:
        break;
    }
    // Reached without text by undecodable bytes, containers JSON cannot hold and the remaining
    // types, so only nil and null give no result.
    if (!text) text = value.description();
    if (trimmingCharSet) return trimmingCharSet->trimmed(*text);
    return text;
}

std::optional<QString> LCCommonTool::parseObjectToJson(const Value &value)
{
    if (!isJsonObject(value)) return std::nullopt;
    return fnd::json::writeText(value, fnd::json::Style::Pretty);
}

// ---- Ids

QString LCCommonTool::randomId(const QString &part)
{
    // Guards the read of the first character below. An empty part arises when separators touch or
    // stand at an end of the template.
    if (part.isEmpty()) return {};
    const qsizetype length = part.size();
    const QChar kind = part.at(0);
    auto *random = QRandomGenerator::system();
    QString out;
    out.reserve(length + 32);
    if (kind == u'0') {
        // The first character picks the alphabet and the part's length the count, so "0000" gives
        // four digits. bounded() excludes its limit.
        while (out.size() < length)
            out.append(QChar(u'0' + random->bounded(10)));
    } else if (kind == u'a' || kind == u'A') {
        while (out.size() < length)
            out.append(QChar(kind.unicode() + random->bounded(26)));
    } else {
        // Each round appends the 32 hex digits of the current time's MD5, and the surplus is cut
        // off: a part of 40 characters takes two rounds, 64 digits, and keeps 40.
        while (out.size() < length) {
            const QString stamp = QString::asprintf("%f", fnd::Clock::current().now());
            out.append(digestHex(stamp.toUtf8(), QCryptographicHash::Md5));
        }
        out.truncate(length);
        return kind == u'B' ? out.toUpper() : out.toLower();
    }
    return out;
}

std::optional<QString> LCCommonTool::randomId(const Value &templateText, const Value &separator,
                                              bool cache)
{
    if (!templateText.isNonEmptyText()) return std::nullopt;
    const QString tmpl = templateText.text();
    const QString key = QStringLiteral("uuid_") + tmpl;
    auto &defaults = fnd::UserDefaults::standard();
    // A stored id is returned before anything is generated, which keeps it stable across launches.
    // Without cache the defaults are neither read nor written.
    if (cache) {
        const Value stored = defaults.value(key);
        if (stored.isText()) return stored.text();
    }
    const QString sep = separator.isText() ? separator.text() : QString();
    // Qt splits on an empty separator between all characters, so that case keeps the template as
    // one part. With "-", "000-aa" becomes three digits, "-" and two lower-case letters.
    const QStringList parts = sep.isEmpty() ? QStringList{tmpl} : tmpl.split(sep);
    QStringList generated;
    generated.reserve(parts.size());
    for (const QString &part : parts)
        generated.append(randomId(part));
    const QString id = generated.join(sep);
    if (cache) defaults.set(key, id);
    return id;
}

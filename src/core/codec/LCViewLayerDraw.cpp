/*
 * Enciphers bytes with XXTEA over little-endian 32-bit words, and packs them as gzip XORed with a
 * key that travels at the end. The table's entries check what kind of Value they were given and
 * then work through the byte-level functions, building on one another for the Base64, text and
 * default-key forms. The plain length is enciphered along with the data, and decryption uses it
 * both to cut off the padding and to reject a wrong result.
 */
#include "core/codec/LCViewLayerDraw.h"

#include "platform/foundation/gzip.h"
#include "platform/foundation/files.h"

#include <QDebug>

#include <cstring>
#include <vector>

namespace {

using fnd::Value;

constexpr quint32 kDelta = 0x9E3779B9u;
// Unpacking finds the key by this length alone, so changing it makes existing packs unreadable.
constexpr int kPackKeyLength = 21;

// A shorter key is filled up with zero bytes, and bytes after the sixteenth are ignored, so two
// keys with the same first 16 bytes are the same key.
std::array<quint32, 4> keyWords(const QByteArray &key)
{
    unsigned char k[16] = {};
    std::memcpy(k, key.constData(), size_t(std::min<qsizetype>(16, key.size())));
    std::array<quint32, 4> w{};
    for (int i = 0; i < 4; ++i)
        w[size_t(i)] = quint32(k[4 * i]) | quint32(k[4 * i + 1]) << 8 |
                       quint32(k[4 * i + 2]) << 16 | quint32(k[4 * i + 3]) << 24;
    return w;
}

// The last word is padded with zero bytes. Five bytes give (5 + 3) / 4 = 2 words, and with
// appendLength a third word holding 5.
std::vector<quint32> toWords(const QByteArray &data, bool appendLength)
{
    const size_t n = (size_t(data.size()) + 3) / 4;
    std::vector<quint32> v(n + (appendLength ? 1 : 0), 0);
    const auto *p = reinterpret_cast<const unsigned char *>(data.constData());
    for (qsizetype i = 0; i < data.size(); ++i)
        v[size_t(i) / 4] |= quint32(p[i]) << ((i % 4) * 8);
    if (appendLength) v[n] = quint32(data.size());
    return v;
}

// The length must not exceed four times the number of words, as nothing here checks it.
QByteArray fromWords(const std::vector<quint32> &v, size_t length)
{
    QByteArray out(qsizetype(length), Qt::Uninitialized);
    auto *p = reinterpret_cast<unsigned char *>(out.data());
    for (size_t i = 0; i < length; ++i)
        p[i] = uchar(v[i / 4] >> ((i % 4) * 8));
    return out;
}

// The XXTEA mixing step, where y is the word after position p and z the one before, both taken
// around the ends. It relies on unsigned wraparound, and both directions must pass the same sum, p
// and e for a word.
inline quint32 mx(quint32 sum, quint32 y, quint32 z, size_t p, quint32 e,
                  const std::array<quint32, 4> &k)
{
    return (((z >> 5) ^ (y << 2)) + ((y >> 3) ^ (z << 4))) ^ ((sum ^ y) + (k[(p & 3) ^ e] ^ z));
}

void encryptWords(std::vector<quint32> &v, const std::array<quint32, 4> &k)
{
    const size_t n = v.size();
    if (n < 2) return;
    // Short data gets more rounds: 2 words give 6 + 52 / 2 = 32, and 53 or more give 6.
    quint32 rounds = quint32(6 + 52 / n);
    quint32 sum = 0;
    quint32 z = v[n - 1];
    while (rounds-- > 0) {
        sum += kDelta;
        const quint32 e = (sum >> 2) & 3;
        size_t p = 0;
        for (; p < n - 1; ++p) {
            const quint32 y = v[p + 1];
            // z takes the word just changed, so each step depends on the one before it.
            z = v[p] += mx(sum, y, z, p, e, k);
        }
        const quint32 y = v[0];
        z = v[n - 1] += mx(sum, y, z, p, e, k);
    }
}

void decryptWords(std::vector<quint32> &v, const std::array<quint32, 4> &k)
{
    const size_t n = v.size();
    if (n < 2) return;
    const quint32 rounds = quint32(6 + 52 / n);
    // The value sum had in the last encryption round, wrapped to 32 bits; taking kDelta off once a
    // round brings it to exactly zero after the same number of rounds.
    quint32 sum = rounds * kDelta;
    quint32 y = v[0];
    while (sum != 0) {
        const quint32 e = (sum >> 2) & 3;
        // Runs from the last word to the first, the reverse of encryption, so that each step sees
        // the same neighbours that were mixed in when the word was enciphered.
        size_t p = n - 1;
        for (; p > 0; --p) {
            const quint32 z = v[p - 1];
            y = v[p] -= mx(sum, y, z, p, e, k);
        }
        const quint32 z = v[n - 1];
        y = v[0] -= mx(sum, y, z, p, e, k);
        sum -= kDelta;
    }
}

// A key that is not bytes, a text for instance, is not an error: the default key is used instead.
QByteArray keyOrDefault(const Value &key)
{
    return key.isBytes() ? key.bytes() : LCViewLayerDraw::defaultKey();
}

Value e0(const Value &data, const Value &key)
{
    if (!data.isBytes() || data.bytes().isEmpty()) return {};
    return LCViewLayerDraw::encrypt(data.bytes(), keyOrDefault(key));
}

Value e1(const Value &data, const Value &key)
{
    const Value enc = e0(data, key);
    if (enc.isNil()) return {};
    return QString::fromLatin1(enc.bytes().toBase64());
}

Value e2(const Value &data, const Value &keyText)
{
    return e1(data, keyText.isText() ? Value(keyText.text().toUtf8()) : Value());
}

// An empty text gives nil, since entry 0 refuses empty data.
Value e3(const Value &text, const Value &key)
{
    if (!text.isText()) return {};
    return e1(text.text().toUtf8(), key);
}

Value e4(const Value &text)
{
    return e3(text, Value());
}

Value e5(const Value &data, const Value &key)
{
    if (!data.isBytes() || data.bytes().isEmpty()) return {};
    auto plain = LCViewLayerDraw::decrypt(data.bytes(), keyOrDefault(key));
    return plain ? Value(*plain) : Value();
}

// Bytes that are not valid UTF-8 become replacement characters rather than nil.
Value e6(const Value &data, const Value &key)
{
    const Value plain = e5(data, key);
    if (plain.isNil()) return {};
    return QString::fromUtf8(plain.bytes());
}

Value e7(const Value &data)
{
    return e6(data, Value());
}

// Applying it twice with the same key restores the data, so packing and unpacking share it. The
// key must not be empty, because its size is the divisor below.
QByteArray xorBytes(QByteArray data, const QByteArray &key)
{
    auto *d = data.data();
    const qsizetype kl = key.size();
    for (qsizetype i = 0; i < data.size(); ++i)
        d[i] = char(d[i] ^ key[i % kl]);
    return data;
}

Value e8(const Value &data, const Value &key, bool /*copy*/)
{
    // Buffers are values here, so the work is always done on a copy.
    if (!data.isBytes() || !key.isBytes() || key.bytes().isEmpty()) return data;
    return xorBytes(data.bytes(), key.bytes());
}

Value e9(const Value &path, const Value &key)
{
    const QByteArray k = key.isBytes() ? key.bytes() : QByteArray();
    // The key is checked before the file is touched, so a wrong length gives nil whatever the
    // path.
    if (k.size() != kPackKeyLength) {
        qWarning("key len error:%i", int(k.size()));
        return {};
    }
    bool ok = false;
    const QByteArray plain = fnd::files::readAll(path.toString(), &ok);
    if (!ok) return {};
    return LCViewLayerDraw::pack(plain, k);
}

Value e10(const Value &packed)
{
    if (!packed.isBytes()) return {};
    auto plain = LCViewLayerDraw::unpack(packed.bytes());
    return plain ? Value(*plain) : Value();
}

} // namespace

const LCViewLayerDraw &LCViewLayerDraw::sharedInstance()
{
    static const LCViewLayerDraw table = [] {
        // The function pointers have no initial value, so an entry added to the class must also be
        // assigned here before it can be called.
        LCViewLayerDraw t;
        t.xxteaEncrypt = e0;
        t.xxteaEncryptToBase64 = e1;
        t.xxteaEncryptWithStringKeyToBase64 = e2;
        t.xxteaEncryptStringToBase64 = e3;
        t.xxteaEncryptStringDefaultKeyToBase64 = e4;
        t.xxteaDecrypt = e5;
        t.xxteaDecryptToString = e6;
        t.xxteaDecryptToStringDefaultKey = e7;
        t.xorWithKey = e8;
        t.packFileWithKey = e9;
        t.unpackData = e10;
        return t;
    }();
    return table;
}

QByteArray LCViewLayerDraw::defaultKey()
{
    return QStringLiteral("青山远黛暮云归雁落平沙").toUtf8();
}

// The result is a whole number of words, one of them for the length: 5 bytes become 3 words, so 12
// bytes. Data that is not empty thus makes at least the two words the cipher needs.
QByteArray LCViewLayerDraw::encrypt(const QByteArray &data, const QByteArray &key)
{
    if (data.isEmpty()) return {};
    auto words = toWords(data, true);
    encryptWords(words, keyWords(key));
    return fromWords(words, words.size() * 4);
}

std::optional<QByteArray> LCViewLayerDraw::decrypt(const QByteArray &data, const QByteArray &key)
{
    if (data.isEmpty()) return std::nullopt;
    auto words = toWords(data, false);
    const size_t n = words.size();
    if (n < 2) return std::nullopt;
    decryptWords(words, keyWords(key));
    const quint64 m = words[n - 1];
    // The length must fit the word count with at most three bytes of padding: for n = 3 only 5 to
    // 8 pass. A wrong key nearly always fails here. The 64-bit m keeps m + 7 from wrapping.
    if (m + 7 < 4 * n || m > 4 * n - 4) return std::nullopt;
    return fromWords(words, size_t(m));
}

QByteArray LCViewLayerDraw::pack(const QByteArray &plain, const QByteArray &key21)
{
    return xorBytes(fnd::gzip::compress(plain), key21) + key21;
}

std::optional<QByteArray> LCViewLayerDraw::unpack(const QByteArray &packed)
{
    // At least one byte must remain in front of the key.
    if (packed.size() <= kPackKeyLength) return std::nullopt;
    const QByteArray key = packed.right(kPackKeyLength);
    return fnd::gzip::decompress(xorBytes(packed.left(packed.size() - kPackKeyLength), key));
}

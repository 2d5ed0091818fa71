// AES decryption for scripts that read enciphered site data.

#include "engine/script/LCJSTool.h"
#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace {

// The AES block size in bytes, the same for all three key sizes; in CBC mode the IV has this
// length too.
constexpr int kBlock = 16;

// The IV: the first 16 UTF-8 bytes of a text, zero bytes filling a shorter one, sixteen zero
// bytes when there is none; nil for an argument of another kind.
std::optional<QByteArray> ivBytes(const fnd::Value &iv)
{
    if (iv.isNothing()) return QByteArray(kBlock, '\0');
    if (!iv.isText()) return std::nullopt;
    // The cut counts bytes, not characters. A 5-byte text gets 11 zero bytes below; one of 16
    // bytes or more gets none.
    QByteArray bytes = iv.text().toUtf8().left(kBlock);
    bytes.append(QByteArray(kBlock - bytes.size(), '\0'));
    return bytes;
}

// The common end of the three script operations, which differ only in how they obtain the
// enciphered bytes. The key is measured in UTF-8 bytes: 16 ASCII letters pick AES-128, while 16
// characters of three bytes each make 48 and give nil.
fnd::Value decrypt(const std::optional<QByteArray> &data, const fnd::Value &key,
                   const fnd::Value &iv)
{
    const std::optional<QByteArray> ivData = ivBytes(iv);
    if (!data || !key.isText() || !ivData) return {};
    const std::optional<QByteArray> plain = aesCbcDecrypt(*data, key.text().toUtf8(), *ivData);
    return plain ? fnd::Value(*plain) : fnd::Value();
}

// Strict Base64: any character outside the alphabet fails.
std::optional<QByteArray> fromBase64(const QByteArray &encoded)
{
    // Line breaks count as errors too, so Base64 wrapped over several lines gives nil.
    auto result = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!result) return std::nullopt;
    return *result;
}

} // namespace

std::optional<QByteArray> aesCbcDecrypt(const QByteArray &data, const QByteArray &key,
                                        const QByteArray &iv)
{
    const EVP_CIPHER *cipher = key.size() == 16   ? EVP_aes_128_cbc()
                               : key.size() == 24 ? EVP_aes_192_cbc()
                               : key.size() == 32 ? EVP_aes_256_cbc()
                                                  : nullptr;
    // Padded data holds at least one block, so empty input cannot be valid. The upper bound keeps
    // the length, and the output buffer that is 16 bytes larger, within the int that OpenSSL
    // counts in.
    if (!cipher || iv.size() != kBlock || data.isEmpty() || data.size() > INT_MAX - kBlock)
        return std::nullopt;
    const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(),
                                                                              &EVP_CIPHER_CTX_free);
    // One block more than the input, the room OpenSSL asks for when decrypting with padding.
    QByteArray out(data.size() + kBlock, '\0');
    auto *outBytes = reinterpret_cast<unsigned char *>(out.data());
    int written = 0, last = 0;
    // The chain stops at the first failure, so a context that could not be made is never used. The
    // final step checks the padding and also fails when the input is not a whole number of blocks.
    const bool ok =
        ctx &&
        EVP_DecryptInit_ex(ctx.get(), cipher, nullptr,
                           reinterpret_cast<const unsigned char *>(key.constData()),
                           reinterpret_cast<const unsigned char *>(iv.constData())) == 1 &&
        EVP_DecryptUpdate(ctx.get(), outBytes, &written,
                          reinterpret_cast<const unsigned char *>(data.constData()),
                          int(data.size())) == 1 &&
        EVP_DecryptFinal_ex(ctx.get(), outBytes + written, &last) == 1;
    if (!ok) return std::nullopt;
    // Cuts off the padding and the spare room. For 20 bytes of text enciphered to 32, the update
    // writes 16 and the final step 4, so 20 remain.
    out.truncate(written + last);
    return out;
}

fnd::Value LCJSTool::dataByAesDecryptWithData(const fnd::Value &data, const fnd::Value &key,
                                              const fnd::Value &iv)
{
    return decrypt(data.isBytes() ? std::optional(data.bytes()) : std::nullopt, key, iv);
}

fnd::Value LCJSTool::dataByAesDecryptWithBase64Data(const fnd::Value &data, const fnd::Value &key,
                                                    const fnd::Value &iv)
{
    // The bytes here are Base64 characters, not the enciphered data itself; they are decoded
    // first.
    return decrypt(data.isBytes() ? fromBase64(data.bytes()) : std::nullopt, key, iv);
}

fnd::Value LCJSTool::dataByAesDecryptWithBase64String(const fnd::Value &text, const fnd::Value &key,
                                                      const fnd::Value &iv)
{
    return decrypt(text.isText() ? fromBase64(text.text().toUtf8()) : std::nullopt, key, iv);
}

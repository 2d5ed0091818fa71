#pragma once
// The codec table: eleven functions, reached by position, that encipher and decipher the
// app's private files (XXTEA with the default key for book-source files, XXTEA decryption
// for the base configuration and enciphered replies, gzip plus a repeating XOR for the
// remote configuration). Every entry is a pure function, safe on any thread.

#include "platform/foundation/value.h"

#include <optional>

class LCViewLayerDraw
{
public:
    using Value = fnd::Value;

    // Position 0: XXTEA encryption; nil key = the default key. Nil for non-data or empty input.
    Value (*xxteaEncrypt)(const Value &data, const Value &key);
    // 1: entry 0, then Base64 text without line breaks.
    Value (*xxteaEncryptToBase64)(const Value &data, const Value &key);
    // 2: entry 1 with the UTF-8 bytes of a key text.
    Value (*xxteaEncryptWithStringKeyToBase64)(const Value &data, const Value &keyText);
    // 3: entry 0 over a text's UTF-8 bytes, then Base64.
    Value (*xxteaEncryptStringToBase64)(const Value &text, const Value &key);
    // 4: entry 3 with the default key.
    Value (*xxteaEncryptStringDefaultKeyToBase64)(const Value &text);
    // 5: XXTEA decryption; nil when the input is not data, empty, or fails the length check.
    Value (*xxteaDecrypt)(const Value &data, const Value &key);
    // 6: entry 5 read as UTF-8 text.
    Value (*xxteaDecryptToString)(const Value &data, const Value &key);
    // 7: entry 6 with the default key.
    Value (*xxteaDecryptToStringDefaultKey)(const Value &data);
    // 8: data XORed with a repeating key; data unchanged when either is missing or empty.
    Value (*xorWithKey)(const Value &data, const Value &key, bool copy);
    // 9: gzip of a file's bytes, XORed with a 21-byte key, the key appended.
    Value (*packFileWithKey)(const Value &path, const Value &key);
    // 10: the reverse of entry 9's layout.
    Value (*unpackData)(const Value &packed);

    static const LCViewLayerDraw &sharedInstance();
    // The UTF-8 bytes of the default key text (only the first 16 take part).
    static QByteArray defaultKey();

    // Byte-level forms of the main entries, for callers that hold plain buffers.
    static QByteArray encrypt(const QByteArray &data, const QByteArray &key);
    static std::optional<QByteArray> decrypt(const QByteArray &data, const QByteArray &key);
    static QByteArray pack(const QByteArray &plain, const QByteArray &key21);
    static std::optional<QByteArray> unpack(const QByteArray &packed);

private:
    LCViewLayerDraw() = default;
};

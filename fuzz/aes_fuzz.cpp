// AES-CBC decryption of bytes a site sent, with a key and IV taken from the input: any
// length, any padding, any key size; nothing may crash or read out of bounds.
#include "engine/script/LCJSTool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (bytes.isEmpty()) return 0;
    // First byte: key size (any, so wrong sizes are tried too); then key, 16-byte IV, data.
    const qsizetype keySize = uchar(bytes[0]) % 40;
    const QByteArray rest = bytes.mid(1);
    const QByteArray key = rest.left(keySize);
    const QByteArray iv = rest.mid(keySize, 16);
    const QByteArray cipher = rest.mid(keySize + 16);
    const auto plain = aesCbcDecrypt(cipher, key, iv);
    if (plain && plain->size() > cipher.size()) __builtin_trap();
    LCJSTool::sharedInstance().dataByAesDecryptWithBase64String(
        QString::fromLatin1(cipher.toBase64()), QString::fromLatin1(key), iv);
    return 0;
}

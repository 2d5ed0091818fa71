/*
 * Runs any bytes through two XXTEA decryptions, the second keyed by at most their own first 16.
 */
#include "core/codec/LCViewLayerDraw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto &codec = LCViewLayerDraw::sharedInstance();
    (void)codec.xxteaDecrypt(bytes, fnd::Value());
    (void)codec.xxteaDecryptToString(bytes, bytes.left(16));
    return 0;
}

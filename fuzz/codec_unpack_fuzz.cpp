/*
 * Unpacks any bytes and drops the result; only a crash or hang counts.
 */
#include "core/codec/LCViewLayerDraw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    (void)LCViewLayerDraw::sharedInstance().unpackData(bytes);
    return 0;
}

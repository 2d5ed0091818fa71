// Text files from outside (imported novels, script reads) decoded without a known encoding.

#include "core/toolbox/text_detection.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    int decodedAs = 0;
    (void)toolbox::decodeUnknownText(bytes, &decodedAs);
    return 0;
}

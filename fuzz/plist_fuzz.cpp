/*
 * Parses any bytes as a property list and writes whatever parsed back as XML.
 */
#include "platform/foundation/plist.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const fnd::Value v = fnd::plist::parse(bytes);
    if (!v.isNil()) (void)fnd::plist::writeXml(v);
    return 0;
}

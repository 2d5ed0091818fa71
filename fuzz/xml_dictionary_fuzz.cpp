// XML replies to dictionaries, from bytes and from text.

#include "platform/html/xml_dictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const fnd::Value fromData = html::dictionaryWithXmlData(bytes);
    if (!fromData.isNil() && !fromData.isDict()) __builtin_trap();
    html::dictionaryWithXmlString(QString::fromUtf8(bytes));
    return 0;
}

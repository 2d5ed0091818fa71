// Page bytes through the toolbox's decoding and HTML stripping, as replies from sites reach
// them: nothing may crash or hang, and the decoded text must be there.
#include "core/toolbox/LCCommonTool.h"

#include "platform/foundation/text_encoding.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    auto &tool = LCCommonTool::sharedInstance();

    // After the clean-up the bytes are UTF-8, so automatic decoding never gives up.
    const QByteArray cleaned = LCCommonTool::cleanUTF8Data(bytes);
    if (cleaned.size() > bytes.size() || !fnd::encoding::decode(cleaned, fnd::encoding::kUTF8))
        __builtin_trap();
    const auto text = LCCommonTool::parseDataToString(bytes, 0);
    if (!text) __builtin_trap();

    tool.removeHtmlUseRegexCacheRegex(*text, true, true);
    tool.removeHtmlUseRegexCacheRegex(*text, false, false);
    LCCommonTool::removeString(*text, QStringLiteral("["), QStringLiteral("]"));
    LCCommonTool::getUrlDecode(*text);
    LCCommonTool::base64DecodeString(*text);
    tool.parseStringToTraditional(*text);
    return 0;
}

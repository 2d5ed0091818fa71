// The remote configuration as downloaded: the packed bytes are unpacked, parsed and applied,
// and the app's settings read back through the configuration. The input is packed here
// (xor key and gzip), so every input reaches the parsing rather than dying in the unpacking.
#include "core/codec/LCViewLayerDraw.h"
#include "core/config/LCLocalConfigBase.h"
#include "platform/foundation/files.h"

#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("QUORVEL_HOME")) qputenv("QUORVEL_HOME", home.path().toUtf8());
    LCLocalConfigBase &config = LCLocalConfigBase::sharedInstance();
    const QByteArray plain(reinterpret_cast<const char *>(data), qsizetype(size));
    const bool packed = size % 3 != 0;
    fnd::files::writeAtomically(config.localCachePath(),
                                packed ? LCViewLayerDraw::pack(plain, "0123456789abcdefghijk")
                                       : plain);
    config.updateConfig(QString(), packed);
    (void)config.getBool(QStringLiteral("useJSVMachineCache"), true);
    return 0;
}

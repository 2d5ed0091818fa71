// Property-list files the app reads back, with any bytes in them: the keyed record store's
// files and the disk cache's entries. A damaged file must read as nothing, never crash.
#include "platform/foundation/files.h"
#include "storage/cache/LCDiskCacheManager.h"
#include "storage/records/LCRecordManagerV2.h"

#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir home;
    if (qEnvironmentVariableIsEmpty("QUORVEL_HOME")) qputenv("QUORVEL_HOME", home.path().toUtf8());
    static LCRecordManagerV2 records(home.path() + QStringLiteral("/records"));
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    const QString recordFile = records.getFilePath(QStringLiteral("fuzz.plist"));
    fnd::files::writeAtomically(recordFile, bytes);
    records.clearMemoryCacheByFileName(QStringLiteral("fuzz.plist"), QString());
    for (int sort = 0; sort < 3; ++sort)
        (void)records.getRecordsByFileName(QStringLiteral("fuzz.plist"), QString(), sort);
    (void)records.getRecordContentByFileName(QStringLiteral("fuzz.plist"), QStringLiteral("k"), QString());

    LCDiskCacheManager &cache = LCDiskCacheManager::sharedInstance();
    const QString dir = home.path() + QStringLiteral("/cache");
    fnd::files::writeAtomically(dir + QStringLiteral("/entry"), bytes);
    bool valid = false;
    (void)cache.getInfo(QStringLiteral("entry"), false, dir, 0, &valid);
    (void)cache.getData(QStringLiteral("entry"), false, dir, &valid);
    return 0;
}

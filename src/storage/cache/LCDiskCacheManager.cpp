/*
 * Stores values under a key as property-list files and reads them back with a verdict on their
 * age. Calls that take a key or a locator go through entryPath, which picks the folder and refuses
 * unfit keys. set wraps the data with its lifetime and creation time, and getInfo weighs those
 * against the clock. Writes and the purge run in the background, while reads and deletes happen at
 * once on the caller's thread.
 */
#include "storage/cache/LCDiskCacheManager.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/plist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

// Field names as they stand in the stored files; if one is renamed, entries already on disk lose
// that field for readers.
const QString kData = QStringLiteral("lccache_data");
const QString kValidTime = QStringLiteral("lccache_validtime");
const QString kCreateTime = QStringLiteral("lccache_createtime");
const QString kExtraData = QStringLiteral("lccache_extradata");
// Fields of a locator, which packs entryPath's three arguments into one value.
const QString kLocatorFileName = QStringLiteral("lccache_fileName");
const QString kLocatorUseLib = QStringLiteral("lccache_uselib");
const QString kLocatorDirPath = QStringLiteral("lccache_dirPath");

// The expendable root is emptied from this many entries on.
constexpr qsizetype kPurgeEntryCount = 301;

// Keys become file names; anything that could name another folder is refused.
bool isPlainFileName(const QString &key)
{
    // The zero character is refused because file-system calls take a path to end at the first one.
    return !key.isEmpty() && key != u"." && key != u".." && !key.contains(u'/') &&
           !key.contains(QChar(0));
}

} // namespace

LCDiskCacheManager &LCDiskCacheManager::sharedInstance()
{
    // Never deleted, so callers that run late during exit still find a live object.
    static auto *manager = new LCDiskCacheManager;
    return *manager;
}

LCDiskCacheManager::LCDiskCacheManager()
    : m_libRoot(LCCommonTool::sharedInstance().libraryDirPath() + QStringLiteral("/lccache")),
      m_cacheRoot(LCCommonTool::sharedInstance().cacheDirPath() + QStringLiteral("/lccache"))
{
    // createDirectory gives true only for a folder made by this call, so the kept root is marked
    // once, when it is first made.
    if (createDirectory(m_libRoot)) LCCommonTool::sharedInstance().forbidICloudWithPath(m_libRoot);
    createDirectory(m_cacheRoot);
}

QString LCDiskCacheManager::entryPath(const QString &key, bool useLib,
                                      const QString &customDirPath) const
{
    if (!isPlainFileName(key)) return {};
    // A custom folder wins over useLib, and useLib chooses between the two roots. For a refused
    // key the path is empty, which callers must test before touching the disk.
    const QString &dir = !customDirPath.isEmpty() ? customDirPath
                         : useLib                 ? m_libRoot
                                                  : m_cacheRoot;
    return dir + u'/' + key;
}

void LCDiskCacheManager::set(const QString &key, const fnd::Value &data,
                             const fnd::Value &extraData, bool useLib, const QString &customDirPath,
                             double validTime)
{
    const QString path = entryPath(key, useLib, customDirPath);
    if (path.isEmpty() || data.isNil()) return;
    if (!customDirPath.isEmpty()) createDirectory(customDirPath);
    // The creation time is taken here and not when the queued write runs, so time spent in the
    // queue counts against the lifetime.
    fnd::Dict entry{{kData, data},
                    {kValidTime, validTime},
                    {kCreateTime, LCCommonTool::sharedInstance().getLastestTimeStamp()}};
    if (!extraData.isNil()) entry.set(kExtraData, extraData);
    // The writer gets its own copy: the caller keeps using its values.
    const fnd::Value copy = fnd::stripNulls(fnd::Value(entry).deepCopy());
    fnd::dispatch::background([path, copy] { fnd::plist::writeFile(path, copy); });
}

fnd::Value LCDiskCacheManager::getInfo(const QString &key, bool useLib,
                                       const QString &customDirPath, double validTimeOutSide,
                                       bool *isValid) const
{
    const QString path = entryPath(key, useLib, customDirPath);
    if (path.isEmpty() || !QFileInfo::exists(path)) return {};
    const fnd::Value entry = fnd::plist::readFile(path);
    if (!entry.isDict()) return {};
    if (isValid) {
        // An entry created at 1000 with a stored lifetime of 600 is valid at 1500, as 1600 is
        // later, but no longer at exactly 1600. With validTimeOutSide 300 it ends at 1300 instead.
        const double lifetime =
            validTimeOutSide > 0 ? validTimeOutSide : entry[kValidTime].toDouble();
        *isValid = lifetime + entry[kCreateTime].toDouble() >
                   LCCommonTool::sharedInstance().getLastestTimeStamp();
    }
    // An expired entry is still returned; a caller that wants fresh data has to look at isValid.
    return entry;
}

fnd::Value LCDiskCacheManager::getData(const QString &key, bool useLib,
                                       const QString &customDirPath, bool *isValid) const
{
    // The 0 selects the lifetime stored with the entry.
    return getInfo(key, useLib, customDirPath, 0, isValid)[kData];
}

fnd::Value LCDiskCacheManager::getInfo(const fnd::Value &locator, bool *isValid) const
{
    return getInfo(locator[kLocatorFileName].toString(), locator[kLocatorUseLib].toBool(),
                   locator[kLocatorDirPath].toString(), 0, isValid);
}

fnd::Value LCDiskCacheManager::getData(const fnd::Value &locator, bool *isValid) const
{
    return getInfo(locator, isValid)[kData];
}

void LCDiskCacheManager::deleteCache(const QString &key, bool useLib,
                                     const QString &customDirPath) const
{
    const QString path = entryPath(key, useLib, customDirPath);
    // Subfolders can share the root with the entries, so a key that happens to match a folder is
    // left alone.
    if (!path.isEmpty() && QFileInfo(path).isFile()) QFile::remove(path);
}

void LCDiskCacheManager::deleteCache(const fnd::Value &locator) const
{
    deleteCache(locator[kLocatorFileName].toString(), locator[kLocatorUseLib].toBool(),
                locator[kLocatorDirPath].toString());
}

void LCDiskCacheManager::clearCache() const
{
    // The root path is captured by value, so the job needs nothing from the manager while it runs.
    fnd::dispatch::background([root = m_cacheRoot] {
        const auto filter = QDir::Files | QDir::Hidden | QDir::System;
        // Each folder counts its own entries: the many entries of one folder's writer take
        // no other folder's with them.
        auto purge = [&](const QString &dir) {
            const QStringList names = QDir(dir).entryList(filter);
            // A folder with 300 files keeps them all; at 301 the purge takes every file listed,
            // whatever its age. With 40 files in the root and 500 in one folder, only those 500
            // go.
            if (names.size() < kPurgeEntryCount) return;
            for (const QString &name : names)
                QFile::remove(dir + u'/' + name);
        };
        purge(root);
        // Goes one level deep and removes files only, so the folders stay for later writes.
        for (const QString &folder :
             QDir(root).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
            purge(root + u'/' + folder);
    });
}

bool LCDiskCacheManager::createDirectory(const QString &path) const
{
    return LCCommonTool::sharedInstance().createDirectory(path);
}

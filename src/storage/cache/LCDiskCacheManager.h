#pragma once
// Fetched page data kept on disk, one property-list file per key, with the lifetime its
// writer chose: {"lccache_data", "lccache_validtime", "lccache_createtime",
// "lccache_extradata"}. Two roots: the kept one ("lccache" in Library) and the expendable
// one ("lccache" in Caches, purged folder by folder when they grow large); a caller's folder
// replaces both.
//
// Threading: reads and deletes run on the caller's thread; writes are queued on the
// background pool and replace the file atomically, so a reader sees the old file or the
// new one. A read right after a write may still see the old file.

#include "platform/foundation/value.h"

#include <QString>

class LCDiskCacheManager
{
public:
    static LCDiskCacheManager &sharedInstance();
    // Roots taken from the app's Library and Caches folders, made when missing.
    LCDiskCacheManager();
    LCDiskCacheManager(const LCDiskCacheManager &) = delete;
    LCDiskCacheManager &operator=(const LCDiskCacheManager &) = delete;

    const QString &libRootPath() const { return m_libRoot; }
    const QString &cacheRootPath() const { return m_cacheRoot; }

    // Queues the write of one entry, stamped now; ignored for a nil key or nil data, and for
    // a key that is not a single file name.
    void set(const QString &key, const fnd::Value &data, const fnd::Value &extraData, bool useLib,
             const QString &customDirPath, double validTime);
    // The whole entry or nil. When isValid is given and the entry was read, it tells whether
    // createtime + lifetime is later than now; the lifetime is validTimeOutSide when
    // positive, else the stored one. A missing entry leaves *isValid as it was.
    fnd::Value getInfo(const QString &key, bool useLib, const QString &customDirPath,
                       double validTimeOutSide, bool *isValid = nullptr) const;
    fnd::Value getData(const QString &key, bool useLib, const QString &customDirPath,
                       bool *isValid = nullptr) const;
    // The same from a locator {"lccache_fileName", "lccache_uselib", "lccache_dirPath"}.
    fnd::Value getInfo(const fnd::Value &locator, bool *isValid = nullptr) const;
    fnd::Value getData(const fnd::Value &locator, bool *isValid = nullptr) const;
    void deleteCache(const QString &key, bool useLib, const QString &customDirPath) const;
    void deleteCache(const fnd::Value &locator) const;
    // Empties (in the background) the expendable root's own entries once they are 301 or
    // more, and each folder in it (a book source's replies) once it holds 301 or more: a
    // folder is bounded by its own count, the root by that count per folder.
    void clearCache() const;
    // Makes the folder unless something exists there; true only when made now.
    bool createDirectory(const QString &path) const;

private:
    QString entryPath(const QString &key, bool useLib, const QString &customDirPath) const;

    QString m_libRoot;
    QString m_cacheRoot;
};

#pragma once
// The process-wide toolbox: folders and memory caches, file loading, dates and relative
// time, text utilities, encodings, hashes and ids, and (on the UI side) windows, HUDs,
// alerts and drawing helpers. Reached through sharedInstance().

#include "platform/foundation/value.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

#include <atomic>
#include <mutex>

class LCCommonTool
{
public:
    static LCCommonTool &sharedInstance();

    // ---- Folders, memory caches and file loading

    // Folder roots by kind: 0 bundle, 1 Documents, 2 Library, 3 private data ("appdata" in
    // Library), 4 Caches. Any other kind means a loader's name is already a full path.
    QString bundlePath();
    QString documentDirPath();
    QString libraryDirPath();
    QString appDataDirPath();
    QString cacheDirPath();
    const QMap<int, QString> &dicPathByDirType();

    // Named memory caches, safe from any thread. An empty type is "cct_common"; an empty key
    // reads nil and stores nothing; storing nil removes the key.
    fnd::Value getCacheByType(const QString &type, const QString &key);
    void setCache(const fnd::Value &object, const QString &type, const QString &key);
    // With a key, drops that entry; without one, drops the whole type once it holds
    // limitCount entries or more (0 always clears).
    void clearCacheByType(const QString &type, const QString &key, int limitCount);
    void clearCacheByType(const QString &type, int limitCount);

    // Reads a file as className: "NSArray"/"NSMutableArray" and "NSDictionary"/
    // "NSMutableDictionary" a property list of that shape, "NSData" bytes, "NSString" UTF-8
    // text, anything else text in whatever encoding it has (loadTextFile); "UIImage" answers
    // nil, images being the interface side's. With a cache key the result is remembered in
    // cacheType and a later call does not touch the disk. Missing or unreadable files answer
    // nil.
    fnd::Value loadFile(const QString &name, const QString &extension, int dirType,
                        const QString &className, const QString &cacheType,
                        const QString &cacheKey);
    fnd::Value loadBundleFileClassNameCacheKey(const QString &name, const QString &className,
                                               const QString &cacheKey);
    // Caches under the file name when cache is true.
    fnd::Value loadBundleFileClassNameCache(const QString &name, const QString &className,
                                            bool cache);
    // Text of a file in an unknown encoding: byte-order mark, strict UTF-8, GB18030 (unless
    // the detector recognises another double-byte CJK encoding), then the detector. Nil when
    // nothing fits. encodingType (optional) tells what worked: 1 GB18030, 2 UTF-8, 3 detected.
    fnd::Value loadTextFile(const QString &path, int *encodingType = nullptr);

    // Makes the folder (and its parents) when nothing exists at path; true only when it was
    // created by this call.
    bool createDirectory(const QString &path);
    // Entries of a folder: recursively without hidden ones (inDir) or its top level with
    // them; only the given extension (case-sensitive) when one is given; without folders
    // (excludeDir); as full paths or bare names. File-system order.
    QStringList allFilesAtPath(const QString &path, bool inDir, bool excludeDir,
                               const QString &pathExtension, bool useFullPath);
    // Bytes of the item at path; 0 when nothing is there.
    qint64 fileSizeAtPath(const QString &path);
    // Megabytes of a file, or of every file below a folder; 0 when nothing is there.
    float folderOrFileSizeAtPath(const QString &path);
    // Marks the file or folder as one that backups skip; false for a missing path or when
    // the file system refuses the mark.
    bool forbidICloudWithPath(const QString &path);

    // ---- Dates and relative time

    // Every text here is built from ASCII digits in the local time zone, whatever the locale.
    // "Now" is the current fnd::Clock.
    double getLastestTimeStamp();
    QString getLastestTimeStampStr();                 // "%f" of now
    QString getLastestTimeStringWithFormat0();        // yyyy-MM-dd-HH-mm-ss
    QString getLastestTimeStringWithFormat1();        // yyyy-MM-dd HH:mm:ss
    QString getLastestTimeStringWithFormat2();        // HH:mm
    QString getLastestTimeStringWithFormat3();        // yyyyMMddHHmm
    QString getLastestTimeStringWithFormat4();        // yyyyMMddHHmmss
    QString getLastestTimeStringWithFormat5();        // 上午9:07 / 下午0:05
    QString getLCFormatTimeStringV1(double seconds);  // 3天前, 刚刚 ...
    QString getLCFormatTimeStringV2(double seconds);  // 2小时, 5分钟 ...
    QString getLCFormatTimeStringV3(double moment);   // yyyy-MM-dd HH:mm
    QString getLCFormatTimeStringV4(double seconds);  // mm:ss, or hh:mm:ss with any hours
    QString getLCFormatTimeStringV5(double moment);   // yyyy-MM-dd-HH-mm-ss
    // Month and day: 5月25日 for a Chinese interface, May.25 otherwise; useLan changes nothing.
    QString getLCFormatTimeStringV6(double moment, bool useLan);
    // Seconds since 1970 of "yyyy-MM-dd'T'HH:mm:ss.SSSZ" text; 0 when it does not parse.
    double getTimeStampWithFormatV2(const QString &text);
    // Whether the interface language is Chinese; the device facts set it when they start.
    void setLangCn(bool langCn);

    // ---- Text utilities

    // ---- Encodings, hashes and ids

    // ---- Windows and the top controller

    // ---- HUDs and loading views

    // ---- Alerts, pickers and the store page

    // ---- Drawing utilities

private:
    LCCommonTool();
    LCCommonTool(const LCCommonTool &) = delete;
    LCCommonTool &operator=(const LCCommonTool &) = delete;

    // ---- State of folders and memory caches

    struct Folders
    {
        QString bundle, documents, library, appData, caches;
        QMap<int, QString> byType;
    };
    const Folders &folders();
    std::once_flag m_foldersOnce;
    Folders m_folders;
    // One lock around the dictionary of types and every type's dictionary.
    std::mutex m_cacheMutex;
    QHash<QString, QHash<QString, fnd::Value>> m_dicCommonCache;

    // ---- State of dates

    std::atomic<bool> m_langCn{false};

    // ---- State of text utilities

    // ---- State of the UI side
};

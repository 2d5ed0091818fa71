#pragma once
// The keyed record store: small per-user or per-book lists (bookmarks, a book's filters,
// search history, sync addresses), each one property-list file mapping a key to a record
// {"lcrecordkey_key", "lcrecordkey_content", "lcrecordkey_time", "lcrecordkey_count"}.
//
// Files are named by a file name and a folder; an empty folder means the store's default
// folder. An empty file name makes every operation a no-op answering nil, false or nothing.
//
// Threading: every operation runs on one thread (the main thread for the shared store).
// Saves copy the records on the calling thread and write them on the store's writer queue,
// one file write after another in the order of the saves, each whole and atomic.

#include "platform/foundation/stored_file.h"
#include "platform/foundation/value.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace fnd::dispatch {
class SerialQueue;
}

inline const QString kRecordKeyKey = QStringLiteral("lcrecordkey_key");
inline const QString kRecordKeyContent = QStringLiteral("lcrecordkey_content");
inline const QString kRecordKeyTime = QStringLiteral("lcrecordkey_time");
inline const QString kRecordKeyCount = QStringLiteral("lcrecordkey_count");

class LCRecordManagerV2
{
public:
    // The app's store; its default folder is "lcquorvelrecordsv2" in the private data folder.
    static LCRecordManagerV2 &sharedInstance();
    // A store whose default folder is defaultDirPath (made when missing).
    explicit LCRecordManagerV2(const QString &defaultDirPath);
    // Waits for the writes already queued.
    ~LCRecordManagerV2();
    LCRecordManagerV2(const LCRecordManagerV2 &) = delete;
    LCRecordManagerV2 &operator=(const LCRecordManagerV2 &) = delete;

    const QString &defaultDirPath() const { return m_defaultDirPath; }

    // Folder (empty = default) joined with the file name; empty for an empty name.
    QString getFilePath(const QString &fileName, const QString &dirPath = {}) const;
    // Reads a file into memory once; a missing file reads as no records. A file that is
    // there but does not read also gives no records, and is never written over
    // (stored_file.h): its changes wait for a retry that reads it, and are then laid over
    // what it holds.
    void loadRecordsByFilePath(const QString &path);
    // Reads a file that failed to read again; true when it read.
    bool retryRead(const QString &path);

    // Every record of the file (an array), or nil for an empty file name. sortType < 1:
    // unsorted; 1: newest "lcrecordkey_time" first; 2 or more: highest "lcrecordkey_count" first.
    fnd::Value getRecordsByFileName(const QString &fileName, const QString &dirPath, int sortType);
    // The record under the key, or nil (a null key gives nil).
    fnd::Value getRecordByFileName(const QString &fileName, const QString &key,
                                   const QString &dirPath);
    fnd::Value getRecordContentByFileName(const QString &fileName, const QString &key,
                                          const QString &dirPath);

    // Stores a new record under the key (replacing an old one unless replaceIfExist is
    // false). True only when the key was not present before.
    bool addRecordWithContent(const fnd::Value &content, const QString &key,
                              const QString &fileName, const QString &dirPath,
                              bool replaceIfExist = true);
    // Toggle: removes the key's record when present, else stores a new one; true when it added.
    bool changeRecordWithContent(const fnd::Value &content, const QString &key,
                                 const QString &fileName, const QString &dirPath);
    bool removeRecordByKey(const QString &key, const QString &fileName, const QString &dirPath);
    bool removeRecordByRecord(const fnd::Value &record, const QString &fileName,
                              const QString &dirPath);
    // Empties the file's records; the file is deleted by its next save.
    bool removeRecordsByFileName(const QString &fileName, const QString &dirPath);

    // Writes every changed file, then calls completion on the writer queue. With no changed
    // file it may write (all unchanged, or held after a failed read) it returns at once and
    // completion is not called.
    void save(std::function<void()> completion = {});
    // Saves one file when it is changed; andClear then drops it from memory. Null values
    // are stripped from every write whatever checkNSNull says: one null would otherwise make
    // every later write of the file fail.
    void saveByFileName(const QString &fileName, const QString &dirPath, bool checkNSNull = true,
                        bool andClear = false);
    // Blocks until every write queued so far has finished (the app calls it before it quits).
    void waitForWrites();
    // Forgets the file's records and its changed mark; the next access reads it again.
    void clearMemoryCacheByFileName(const QString &fileName, const QString &dirPath);
    // For a folder being deleted: forgets the file's records, drops its failed writes, and
    // deletes the file (and the folder, when nothing else is left in it) once the writes
    // already queued for it have run, so none of them recreates it.
    void discardFileAndFolder(const QString &fileName, const QString &dirPath);

    // Stamps "lcrecordkey_time" with now; a record without a key gets now as "%f" text.
    void insertQuorvelKey(fnd::Dict &record) const;
    // "lcrecordkey_count" = the old record's count + 1, or 1.
    void insertCountKeyFromOldRecord(const fnd::Value &oldRecord, fnd::Dict &newRecord) const;

private:
    struct PendingWrites;

    fnd::Dict recordsOf(const QString &path);
    // The file's records, or nothing (noted with the guard) when it is there but does not read.
    std::optional<fnd::Dict> readRecords(const QString &path);
    void queueWrite(const QString &path, const std::function<void()> &after = {});
    void adoptFailedWrites();

    QString m_defaultDirPath;
    QSet<QString> m_changed;             // paths with unsaved changes
    QHash<QString, fnd::Dict> m_records; // path -> that file's records, once loaded
    std::shared_ptr<PendingWrites> m_pending;
    std::unique_ptr<fnd::dispatch::SerialQueue> m_writer;
    fnd::stored::Guard m_guard;
};

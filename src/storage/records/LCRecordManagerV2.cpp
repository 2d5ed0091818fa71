/*
 * Caches record files in memory by path and writes changed ones out on one serial queue. A call
 * loads the file on first use, marks the path in m_changed when it changes something, and leaves
 * the disk alone until a save queues a copy. That copy stays in PendingWrites until its write
 * succeeds, so a reload or a retry after a failure finds the newest data. PendingWrites is shared
 * with the writer and locked; m_records and m_changed have no lock and belong to the thread that
 * uses the store.
 */
#include "storage/records/LCRecordManagerV2.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/plist.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <mutex>

// Copies handed to the writer, by path. A copy stays here until its write succeeds, so a
// file dropped from memory and read again before its write lands is read from the copy,
// not from the stale file; a failed copy waits here until the store marks it changed again.
struct LCRecordManagerV2::PendingWrites
{
    struct Entry
    {
        quint64 generation = 0;
        fnd::Dict records;
        bool failed = false;
    };
    std::mutex mutex;
    QHash<QString, Entry> entries;
    quint64 nextGeneration = 0;
};

namespace {

// A write is good when the file now holds the records, or is gone for an empty list.
bool writeRecordsFile(const QString &path, const fnd::Dict &records)
{
    // An empty list is stored as no file. Testing that the path is gone, rather than the result of
    // remove, lets a file that never existed count as written.
    if (records.isEmpty()) {
        QFile::remove(path);
        return !QFile::exists(path);
    }
    return fnd::plist::writeFile(path, records);
}

QString timeText(double seconds)
{
    return QString::asprintf("%f", seconds);
}

} // namespace

LCRecordManagerV2 &LCRecordManagerV2::sharedInstance()
{
    static auto *store = new LCRecordManagerV2(LCCommonTool::sharedInstance().appDataDirPath() +
                                               QStringLiteral("/lcquorvelrecordsv2"));
    return *store;
}

LCRecordManagerV2::LCRecordManagerV2(const QString &defaultDirPath)
    : m_defaultDirPath(defaultDirPath), m_pending(std::make_shared<PendingWrites>()),
      m_writer(std::make_unique<fnd::dispatch::SerialQueue>(QStringLiteral("records.writer")))
{
    LCCommonTool::sharedInstance().createDirectory(m_defaultDirPath);
}

LCRecordManagerV2::~LCRecordManagerV2() = default;

QString LCRecordManagerV2::getFilePath(const QString &fileName, const QString &dirPath) const
{
    if (fileName.isEmpty()) return {};
    return (dirPath.isEmpty() ? m_defaultDirPath : dirPath) + u'/' + fileName;
}

void LCRecordManagerV2::loadRecordsByFilePath(const QString &path)
{
    if (path.isEmpty() || m_records.contains(path)) return;
    {
        std::lock_guard lock(m_pending->mutex);
        auto it = m_pending->entries.find(path);
        if (it != m_pending->entries.end()) {
            // Cloned, because the writer may still be reading the pending copy while callers
            // change these records.
            m_records.insert(path, it->records.deepCopy());
            // A failed copy has no write left to retry it, so the path is marked changed again and
            // its entry dropped. Other entries stay for their writer to remove.
            if (it->failed) {
                m_changed.insert(path);
                m_pending->entries.erase(it);
            }
            return;
        }
    }
    // A failed read starts from an empty dictionary; saves skip the path while the guard forbids
    // writing, and retryRead merges the two later.
    m_records.insert(path, readRecords(path).value_or(fnd::Dict()));
}

std::optional<fnd::Dict> LCRecordManagerV2::readRecords(const QString &path)
{
    const std::optional<fnd::Value> read = fnd::plist::readGuarded(
        path, fnd::plist::Shape::Dictionary, m_guard, [this, path] { retryRead(path); });
    if (!read) return std::nullopt;
    return read->dict();
}

bool LCRecordManagerV2::retryRead(const QString &path)
{
    std::optional<fnd::Dict> read = readRecords(path);
    if (!read) return false;
    auto it = m_records.find(path);
    // With "a" and "b" on file and "b" and "c" in memory, the result holds the file's "a" and the
    // memory's "b" and "c". Marking it changed gets the merge written.
    if (it != m_records.end()) {
        // Records changed meanwhile win over the file's.
        for (const auto &[key, record] : *it)
            read->set(key, record);
        m_changed.insert(path);
    }
    m_records.insert(path, *read);
    save();
    return true;
}

fnd::Dict LCRecordManagerV2::recordsOf(const QString &path)
{
    loadRecordsByFilePath(path);
    // The returned dictionary shares its contents with the one in m_records, so the methods below
    // change the cache through it without storing it back.
    return m_records.value(path);
}

fnd::Value LCRecordManagerV2::getRecordsByFileName(const QString &fileName, const QString &dirPath,
                                                   int sortType)
{
    const QString path = getFilePath(fileName, dirPath);
    if (path.isEmpty()) return {};
    fnd::Array list;
    for (const auto &entry : recordsOf(path))
        list.append(entry.second);
    // Sorts the new list only, not the stored records. Type 1 puts the latest time first, 2 and
    // above the highest count, and 0 or less keeps dictionary order. Ties keep that order too:
    // counts 2, 5, 2 come out as 5, then the two 2s as they stood.
    if (sortType >= 1) {
        const QString &by = sortType == 1 ? kRecordKeyTime : kRecordKeyCount;
        std::stable_sort(list.items().begin(), list.items().end(),
                         [&by](const fnd::Value &a, const fnd::Value &b) {
                             return a[by].toDouble() > b[by].toDouble();
                         });
    }
    return list;
}

fnd::Value LCRecordManagerV2::getRecordByFileName(const QString &fileName, const QString &key,
                                                  const QString &dirPath)
{
    const QString path = getFilePath(fileName, dirPath);
    if (path.isEmpty() || key.isNull()) return {};
    return recordsOf(path).value(key);
}

fnd::Value LCRecordManagerV2::getRecordContentByFileName(const QString &fileName,
                                                         const QString &key, const QString &dirPath)
{
    return getRecordByFileName(fileName, key, dirPath)[kRecordKeyContent];
}

bool LCRecordManagerV2::addRecordWithContent(const fnd::Value &content, const QString &key,
                                             const QString &fileName, const QString &dirPath,
                                             bool replaceIfExist)
{
    const QString path = getFilePath(fileName, dirPath);
    if (content.isNil() || key.isNull() || path.isEmpty()) return false;
    fnd::Dict records = recordsOf(path);
    const fnd::Value old = records.value(key);
    if (!old.isNil()) {
        if (!replaceIfExist) return false;
        records.remove(key);
    }
    fnd::Dict record{{kRecordKeyKey, key}, {kRecordKeyContent, content}};
    insertQuorvelKey(record);
    insertCountKeyFromOldRecord(old, record);
    records.set(key, record);
    m_changed.insert(path);
    // True only for a new key: a replacement answers false, just as a refused add does.
    return old.isNil();
}

bool LCRecordManagerV2::changeRecordWithContent(const fnd::Value &content, const QString &key,
                                                const QString &fileName, const QString &dirPath)
{
    const QString path = getFilePath(fileName, dirPath);
    if (content.isNil() || key.isNull() || path.isEmpty()) return false;
    fnd::Dict records = recordsOf(path);
    m_changed.insert(path);
    // Works as a toggle: a first call adds the record with count 1 and answers true, a second with
    // the same key removes it and answers false, whatever content it brings.
    if (records.contains(key)) {
        records.remove(key);
        return false;
    }
    fnd::Dict record{{kRecordKeyKey, key}, {kRecordKeyContent, content}};
    insertQuorvelKey(record);
    insertCountKeyFromOldRecord({}, record);
    records.set(key, record);
    return true;
}

bool LCRecordManagerV2::removeRecordByKey(const QString &key, const QString &fileName,
                                          const QString &dirPath)
{
    const QString path = getFilePath(fileName, dirPath);
    if (key.isNull() || path.isEmpty()) return false;
    fnd::Dict records = recordsOf(path);
    if (!records.contains(key)) return false;
    records.remove(key);
    m_changed.insert(path);
    return true;
}

bool LCRecordManagerV2::removeRecordByRecord(const fnd::Value &record, const QString &fileName,
                                             const QString &dirPath)
{
    const fnd::Value key = record[kRecordKeyKey];
    return key.isText() && removeRecordByKey(key.text(), fileName, dirPath);
}

bool LCRecordManagerV2::removeRecordsByFileName(const QString &fileName, const QString &dirPath)
{
    const QString path = getFilePath(fileName, dirPath);
    if (path.isEmpty()) return false;
    // The empty dictionary stays cached, and its next save deletes the file.
    recordsOf(path).clear();
    m_changed.insert(path);
    return true;
}

void LCRecordManagerV2::queueWrite(const QString &path, const std::function<void()> &after)
{
    // The copy is made and cleaned here, on the calling thread; the writer only reads it.
    const fnd::Dict copy = fnd::stripNulls(m_records.value(path).deepCopy()).dict();
    quint64 generation = 0;
    {
        std::lock_guard lock(m_pending->mutex);
        generation = ++m_pending->nextGeneration;
        // Entered before the write is queued, so a reload finds either this copy or the finished
        // file.
        m_pending->entries.insert(path, {generation, copy, false});
    }
    m_writer->async([pending = m_pending, path, generation, copy, after] {
        const bool ok = writeRecordsFile(path, copy);
        {
            std::lock_guard lock(pending->mutex);
            // If write 1 fails after write 2 of the same path was queued, the entry holds
            // generation 2 and the failure is ignored. A discarded path has no entry, so its
            // result is dropped too.
            auto it = pending->entries.find(path);
            // A later save of the same file carries everything this one did.
            if (it != pending->entries.end() && it->generation == generation) {
                if (ok)
                    pending->entries.erase(it);
                else
                    it->failed = true;
            }
        }
        if (after) after();
    });
}

void LCRecordManagerV2::adoptFailedWrites()
{
    std::lock_guard lock(m_pending->mutex);
    for (auto it = m_pending->entries.begin(); it != m_pending->entries.end();) {
        if (!it->failed) {
            ++it;
            continue;
        }
        // Records still in memory include the failed change (or later ones); records
        // dropped from memory come back from the failed copy.
        if (!m_records.contains(it.key())) m_records.insert(it.key(), it->records);
        m_changed.insert(it.key());
        it = m_pending->entries.erase(it);
    }
}

void LCRecordManagerV2::save(std::function<void()> completion)
{
    adoptFailedWrites();
    if (m_changed.isEmpty()) return;
    const QStringList paths(m_changed.begin(), m_changed.end());
    bool queued = false;
    for (const QString &path : paths) {
        // A file that failed to read keeps its changes here until a retry reads it.
        if (!fnd::stored::Guard::mayWrite(path)) continue;
        m_changed.remove(path);
        queueWrite(path);
        queued = true;
    }
    if (!queued) return;
    // The serial queue runs completion after the writes queued above, on the writer and whether or
    // not they succeeded. When nothing was queued it is not called.
    if (completion) m_writer->async(std::move(completion));
}

void LCRecordManagerV2::saveByFileName(const QString &fileName, const QString &dirPath,
                                       bool checkNSNull, bool andClear)
{
    Q_UNUSED(checkNSNull)
    adoptFailedWrites();
    const QString path = getFilePath(fileName, dirPath);
    if (path.isEmpty() || !m_changed.contains(path) || !fnd::stored::Guard::mayWrite(path)) return;
    queueWrite(path);
    // Has to follow queueWrite, which copies from m_records. When the path is unchanged or may not
    // be written, the return above leaves it in memory even with andClear.
    if (andClear) clearMemoryCacheByFileName(fileName, dirPath);
    m_changed.remove(path);
}

void LCRecordManagerV2::waitForWrites()
{
    // Waiting says nothing about success: a failed copy stays pending until a save or load takes
    // it back.
    m_writer->drain();
}

void LCRecordManagerV2::clearMemoryCacheByFileName(const QString &fileName, const QString &dirPath)
{
    const QString path = getFilePath(fileName, dirPath);
    // Changes not yet queued are dropped with the records, so save first to keep them; a write
    // already queued still runs.
    m_records.remove(path);
    m_changed.remove(path);
}

void LCRecordManagerV2::discardFileAndFolder(const QString &fileName, const QString &dirPath)
{
    const QString path = getFilePath(fileName, dirPath);
    if (path.isEmpty()) return;
    clearMemoryCacheByFileName(fileName, dirPath);
    {
        std::lock_guard lock(m_pending->mutex);
        // Otherwise a later load could bring the discarded records back from the pending copy.
        m_pending->entries.remove(path);
    }
    // Queued behind earlier writes of this path, so none of them can recreate the file after its
    // removal.
    m_writer->async([path] {
        QFile::remove(path);
        QDir().rmdir(QFileInfo(path).absolutePath()); // only when empty
    });
}

void LCRecordManagerV2::insertQuorvelKey(fnd::Dict &record) const
{
    const double now = LCCommonTool::sharedInstance().getLastestTimeStamp();
    record.set(kRecordKeyTime, now);
    // A key already given is kept; a record without one gets the time as text, so 1.5 becomes
    // "1.500000".
    if (!record.contains(kRecordKeyKey)) record.set(kRecordKeyKey, timeText(now));
}

void LCRecordManagerV2::insertCountKeyFromOldRecord(const fnd::Value &oldRecord,
                                                    fnd::Dict &newRecord) const
{
    const fnd::Value oldCount = oldRecord[kRecordKeyCount];
    // No old count gives 1; an old count of 4 gives 5.
    newRecord.set(kRecordKeyCount, oldCount.isNil() ? qint64(1) : oldCount.toInt() + 1);
}

// The three automatic backups: their documents, their extra start conditions and how each
// merges the cloud copy with the local data.
#include "core/constants/AppConfig.h"
#include "engine/source/BookSourceModelManager.h"
#include "shelf/ShelfServices.h"
#include "shelf/backup/CloudItemAutoBackup.h"
#include "storage/database/BookDbManager.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/user_defaults.h"

#include <algorithm>

namespace {

// The bookshelf merge decides between a cloud book and a local one by this time alone.
double readTime(const fnd::Value &book)
{
    return book[QStringLiteral("_lRecord")][QStringLiteral("time")].toDouble();
}

// A value kept as a number or as the "%f" text the history table stores.
double number(const fnd::Value &v)
{
    // Both forms must compare as numbers: the text "1700000000.000000" equals the number
    // 1700000000. Text that does not parse gives 0 and so counts as oldest.
    return v.isText() ? v.text().toDouble() : v.toDouble();
}

// Drops the keys and keeps the map's own order, so a caller that needs a certain order has to sort
// the result.
fnd::Array valuesOf(const fnd::Dict &map)
{
    fnd::Array values;
    for (const auto &[key, value] : map)
        values.append(value);
    return values;
}

} // namespace

void CloudItemAutoBackup::forgetBackupTimes()
{
    fnd::UserDefaults *defaults = ShelfServices::current().defaults;
    if (!defaults) return;
    // The casts give the braced list one element type, without which the loop would not compile.
    // With both times gone, the next start finds 0 and the interval no longer holds a backup back.
    for (const CloudItemAutoBackup *b :
         {static_cast<CloudItemAutoBackup *>(&CloudBookShelfAutoBackup::sharedInstance()),
          static_cast<CloudItemAutoBackup *>(&CloudBookSourceAutoBackup::sharedInstance()),
          static_cast<CloudItemAutoBackup *>(&CloudReadHistoryAutoBackup::sharedInstance())}) {
        defaults->remove(b->backupTimeKey());
        defaults->remove(b->attemptTimeKey());
    }
}

// ---- Bookshelf

CloudBookShelfAutoBackup::CloudBookShelfAutoBackup()
    : CloudItemAutoBackup(QStringLiteral("qvBookShelf.json"),
                          QStringLiteral("iCloudTime_bookShelf"), 600,
                          &makeCloudDocument<CloudItemDocument>)
{
}

// Allocated with new and held by a plain pointer, so no destructor runs at exit, when other
// statics may already be gone.
CloudBookShelfAutoBackup &CloudBookShelfAutoBackup::sharedInstance()
{
    static CloudBookShelfAutoBackup *shared = new CloudBookShelfAutoBackup;
    return *shared;
}

void CloudBookShelfAutoBackup::start()
{
    const BookShelfManager *shelf = ShelfServices::current().shelf;
    const double since = LCCommonTool::sharedInstance().getLastestTimeStamp() - lastBackupTime();
    // This gate comes on top of the common conditions. With the last backup 900 s ago and no flag,
    // nothing starts; with the flag set, commonStart() goes on and applies its own 600 s interval.
    // If no backup was ever saved the time is 0, so the quiet interval has long passed.
    if ((!shelf || !shelf->needCloud()) && since <= kQuietInterval) return;
    commonStart();
}

fnd::Value CloudBookShelfAutoBackup::addLocalItemListWithCloudItemList(const fnd::Value &cloudList)
{
    const ShelfServices &s = ShelfServices::current();
    if (!s.shelf || !s.app) return cloudList;
    // Lowered before the records are read and saved, so a flag raised while the save is running
    // stays up for the next start.
    s.shelf->setNeedCloud(false);
    LCRecordGroupManagerV3 &groups = s.shelf->bookShelf();
    // Flattens the groups into one entry per book key. A key found in two groups keeps the copy
    // from the group visited last.
    fnd::Dict byKey;
    for (const auto &[groupKey, group] : groups.dicAllGroup()) {
        const fnd::Value items = group[QStringLiteral("items")];
        if (!items.isDict()) continue;
        const QString title = group[QStringLiteral("title")].toString();
        for (const auto &[bookKey, book] : items.dict()) {
            if (!book.isDict()) continue;
            // The group fields go into a copy, so the shelf's own record does not gain them.
            fnd::Dict copy = book.dict().shallowCopy();
            copy.set(QStringLiteral("_cloudGroupTitle"), title);
            copy.set(QStringLiteral("_cloudGroupKey"), groupKey);
            byKey.set(bookKey, copy);
        }
    }
    // With nothing local the cloud list passes through unchanged. In an overwriting backup that
    // list is nil, so nothing is written and an empty shelf does not wipe the cloud copy.
    if (byKey.isEmpty()) return cloudList;
    for (const fnd::Value &cloudBook : cloudList.array()) {
        // The key is worked out from the cloud book's own fields and has to equal the shelf's key
        // for the two to meet; a book that yields no key is left out.
        const QString key = s.app->getBookKey(cloudBook).toString();
        if (key.isEmpty()) continue;
        // A book found only in the cloud is added. With cloud time 200 and local time 150 the
        // cloud book replaces the local one whole, including the group fields it carries.
        const fnd::Value local = byKey.value(key);
        // Equal reading times keep the local book, with its current group.
        if (local.isNil() || readTime(cloudBook) > readTime(local)) byKey.set(key, cloudBook);
    }
    return BookShelfManager::sortBooks(valuesOf(byKey), 0);
}

// ---- Book sources

CloudBookSourceAutoBackup::CloudBookSourceAutoBackup()
    : CloudItemAutoBackup(QStringLiteral("qvBookSource.qbs"),
                          QStringLiteral("iCloudTime_bookSource"), 60,
                          &makeCloudDocument<CloudItemDocSource>)
{
}

CloudBookSourceAutoBackup &CloudBookSourceAutoBackup::sharedInstance()
{
    static CloudBookSourceAutoBackup *shared = new CloudBookSourceAutoBackup;
    return *shared;
}

void CloudBookSourceAutoBackup::start()
{
    const BookSourceModelManager *store = ShelfServices::current().store;
    // Due only if the store changed after the last saved backup. That time is when the attempt
    // began: for an attempt at 1000, a change at 1002 and a save ending at 1005, 1000 is stored,
    // and the change still counts as new.
    if (!store || store->dicModelList().isEmpty() || lastBackupTime() >= store->lastChangeTime())
        return;
    commonStart();
}

fnd::Value CloudBookSourceAutoBackup::addLocalItemListWithCloudItemList(const fnd::Value &cloudList)
{
    const BookSourceModelManager *store = ShelfServices::current().store;
    if (!store || store->dicModelList().isEmpty()) return cloudList;
    // The merge replaces entries in this copy, so the store keeps its own sources whatever the
    // cloud holds.
    fnd::Dict byName = store->dicModelList().shallowCopy();
    for (const fnd::Value &source : cloudList.array()) {
        const QString name = source[QStringLiteral("sourceName")].toString();
        if (!source.isDict() || name.isEmpty()) continue;
        const fnd::Value local = byName.value(name);
        // The comparison is strict, so a source with equal times stays local; one known only to
        // the cloud is added.
        if (local.isNil() || source[QStringLiteral("lastModifyTime")].toDouble() >
                                 local[QStringLiteral("lastModifyTime")].toDouble())
            byName.set(name, source);
    }
    return valuesOf(byName);
}

// ---- Reading history

CloudReadHistoryAutoBackup::CloudReadHistoryAutoBackup()
    : CloudItemAutoBackup(QStringLiteral("qvReadHistory.json"),
                          QStringLiteral("iCloudTime_readHistory"), 3600,
                          &makeCloudDocument<CloudItemDocument>)
{
}

CloudReadHistoryAutoBackup &CloudReadHistoryAutoBackup::sharedInstance()
{
    static CloudReadHistoryAutoBackup *shared = new CloudReadHistoryAutoBackup;
    return *shared;
}

fnd::Value
CloudReadHistoryAutoBackup::addLocalItemListWithCloudItemList(const fnd::Value &cloudList)
{
    BookDbManager *db = ShelfServices::current().db;
    fnd::Dict byKey;
    if (db) {
        // Rows are keyed by book, so of several rows with one bookKey the last read remains.
        for (const fnd::Value &row : db->readHistorys().array())
            byKey.set(row[QStringLiteral("bookKey")].toString(), row);
    }
    if (byKey.isEmpty()) return cloudList;
    for (const fnd::Value &entry : cloudList.array()) {
        const QString key = entry[QStringLiteral("bookKey")].toString();
        if (!entry.isDict() || key.isEmpty()) continue;
        const fnd::Value local = byKey.value(key);
        // Both sides go through number(), because a row from the table may hold its time as text
        // while the cloud entry holds a number.
        if (local.isNil() || number(entry[QStringLiteral("createdTime")]) >
                                 number(local[QStringLiteral("createdTime")]))
            byKey.set(key, entry);
    }
    fnd::Array rows = valuesOf(byKey);
    // Passing through the dictionary lost the table's order, so newest first is restored here. The
    // comparison must stay strict: with >= equal times would break what std::stable_sort requires.
    std::stable_sort(rows.items().begin(), rows.items().end(),
                     [](const fnd::Value &a, const fnd::Value &b) {
                         return number(a[QStringLiteral("createdTime")]) >
                                number(b[QStringLiteral("createdTime")]);
                     });
    return rows;
}

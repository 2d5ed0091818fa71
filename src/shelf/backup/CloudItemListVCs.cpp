/*
 * Gives the three backup screens their row texts and their restore into local storage. Each
 * viewDidLoad() names its backuper before calling the base, which builds its query from it. Shelf
 * and history restores compare an entry with its local counterpart by time and return a Restored
 * outcome; the outcomes are counted and worded by summary(), except for a single book, which gets
 * its own message. Book sources are gathered by name instead and handed to the store in one call.
 */
#include "shelf/backup/CloudItemListVCs.h"

#include "core/constants/AppConfig.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/records/BookSourceRecord.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/kit/lists/table_view_cell.h"
#include "shelf/ShelfServices.h"
#include "storage/database/BookDbManager.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"

#include <map>

namespace {

// Time kept in the book's reading record; recoveryBook() compares it to decide whether the cloud's
// progress replaces the local one.
double readTime(const fnd::Value &book)
{
    return book[QStringLiteral("_lRecord")][QStringLiteral("time")].toDouble();
}

// Reads a time stored either as text or as a number, so "1700" and 1700 compare as equal. History
// times need this: recoveryHistory() passes them to the database as text.
double number(const fnd::Value &v)
{
    return v.isText() ? v.text().toDouble() : v.toDouble();
}

const QString kEmptyCopy = QStringLiteral("云端的备份是空的");
const QString kInvalidEntry = QStringLiteral("云端的这份记录不完整，无法同步");

using Counts = std::map<Restored, int>;

int countOf(const Counts &counts, Restored r)
{
    // Uses find() because the map is const and operator[] would insert; an outcome that never
    // occurred counts as 0.
    const auto it = counts.find(r);
    return it == counts.end() ? 0 : it->second;
}

bool anyChange(const Counts &counts)
{
    // Entries that were already current or incomplete do not count as a change, so a restore made
    // up of those is reported as having brought nothing.
    return countOf(counts, Restored::Added) + countOf(counts, Restored::Updated) > 0;
}

// "加入书架2本，3本本地已是最新": what a restore of every entry did, or why nothing came.
QString summary(const Counts &counts, const QString &unit, const QString &added,
                const QString &updated)
{
    QStringList parts;
    if (const int n = countOf(counts, Restored::Added)) parts << added + QString::number(n) + unit;
    if (const int n = countOf(counts, Restored::Updated))
        parts << updated + QString::number(n) + unit;
    if (const int n = countOf(counts, Restored::LocalNewer))
        parts << QString::number(n) + unit + QStringLiteral("本地已是最新");
    if (const int n = countOf(counts, Restored::Invalid))
        parts << QString::number(n) + unit + QStringLiteral("记录不完整");
    // Every outcome the restores count has its part above, so no parts at all means that no entry
    // was counted: the list was empty.
    return parts.isEmpty() ? kEmptyCopy : parts.join(QStringLiteral("，"));
}

// Callers run this once after their restores, so a restore of the whole list asks for one save and
// not one per book.
void saveShelf()
{
    if (BookShelfManager *shelf = ShelfServices::current().shelf)
        shelf->bookShelf().saveWithInterval(0);
}

} // namespace

// ---- Bookshelf

void CloudBookShelfVC::viewDidLoad()
{
    setAutoBackuper(&CloudBookShelfAutoBackup::sharedInstance());
    CloudItemListVC::viewDidLoad();
}

void CloudBookShelfVC::configureCell(kit::TableViewCell *cell, const fnd::Value &item)
{
    cell->textLabel()->setText(item[QStringLiteral("bookName")].toString());
    cell->detailTextLabel()->setText(item[QStringLiteral("author")].toString());
}

// Brings one cloud book to the shelf. A book already there can only have its reading record
// replaced; one that is not there is copied, stripped of unknown sources, put in its group and
// added. The caller saves the shelf afterwards.
Restored CloudBookShelfVC::recoveryBook(const fnd::Value &cloudBook, QString *backGroupKey)
{
    const ShelfServices &s = ShelfServices::current();
    if (!s.shelf || !s.app || !cloudBook.isDict()) return Restored::Invalid;
    const QString key = s.app->getBookKey(cloudBook).toString();
    if (key.isEmpty()) return Restored::Invalid;
    Restored result = Restored::LocalNewer;
    const fnd::Value shelved = s.shelf->getBookByBookKey(key);
    if (shelved.isDict()) {
        // Strictly later: with a local time of 100, a cloud time of 100 leaves the book alone and
        // 101 updates it.
        if (readTime(cloudBook) > readTime(shelved)) {
            // Only the reading record is taken; the other local fields stay. Nothing puts the book
            // back afterwards, so this relies on dict() giving the shelf's own dictionary and not
            // a copy.
            shelved.dict().set(QStringLiteral("_lRecord"), cloudBook[QStringLiteral("_lRecord")]);
            result = Restored::Updated;
        }
    } else {
        // A deep copy, because the removals below would otherwise reach into the listed entry,
        // which an incremental backup sends to the cloud again.
        fnd::Dict book = cloudBook.dict().deepCopy();
        // Without a store no name is known, and then only the local sources survive the loop
        // below.
        const fnd::Dict known = s.store ? s.store->dicModelList() : fnd::Dict();
        for (const char *table : {"_sourceIL", "_sourceILF", "_sourceILE"}) {
            const fnd::Value entries = book.value(QString::fromLatin1(table));
            if (!entries.isDict()) continue;
            // Local books answer from their own folder: their source is never in the store.
            for (const QString &name : entries.dict().keys()) {
                if (!known.contains(name) && !booksource::isLocalSourceName(name))
                    entries.dict().remove(name);
            }
        }
        LCRecordGroupManagerV3 &groups = s.shelf->bookShelf();
        QString groupKey = book.value(QStringLiteral("_cloudGroupKey")).toString();
        // A group this device lacks is created under the cloud's key and title. The title is
        // looked up once more after that, and if there is still none the book is added with an
        // empty group key.
        if (!groupKey.isEmpty() && groups.titleByGroupKey(groupKey).isNil())
            groups.addGroupByGroupKey(groupKey,
                                      book.value(QStringLiteral("_cloudGroupTitle")).toString());
        if (groups.titleByGroupKey(groupKey).isNil()) groupKey.clear();
        // These two fields have served their purpose once the group is settled and are kept off
        // the shelf's own book.
        book.remove(QStringLiteral("_cloudGroupKey"));
        book.remove(QStringLiteral("_cloudGroupTitle"));
        result = s.shelf->addBook(book, groupKey, false) ? Restored::Added : Restored::Invalid;
    }
    // Looked up after the work is done and for each outcome that gets this far, so the caller
    // learns the group the book is really in, which for a shelved book may differ from the
    // cloud's.
    if (backGroupKey) s.shelf->getBookByBookKey(key, backGroupKey);
    return result;
}

void CloudBookShelfVC::onRecoveryEvent(std::optional<kit::IndexPath> path)
{
    if (!path) {
        Counts counts;
        for (const fnd::Value &book : arrBaseData().array())
            ++counts[recoveryBook(book)];
        saveShelf();
        showRestored(anyChange(counts),
                     summary(counts, QStringLiteral("本"), QStringLiteral("加入书架"),
                             QStringLiteral("更新阅读进度")));
        return;
    }
    QString groupKey;
    const Restored result = recoveryBook(arrBaseData().at(path->row), &groupKey);
    saveShelf();
    const BookShelfManager *shelf = ShelfServices::current().shelf;
    // Without a group, or with one that has no title, the text stays empty and the messages below
    // leave the shelf's name out.
    const QString title = shelf && !groupKey.isEmpty()
                              ? shelf->bookShelf().titleByGroupKey(groupKey).toString()
                              : QString();
    const QString where = title.isEmpty() ? QString() : QStringLiteral("（书架'%1'）").arg(title);
    switch (result) {
    case Restored::Added:
        showRestored(true,
                     title.isEmpty() ? QString() : QStringLiteral("已同步到书架'%1'").arg(title));
        break;
    case Restored::Updated:
        showRestored(true, QStringLiteral("阅读进度已更新") + where);
        break;
    case Restored::LocalNewer:
        showRestored(false, QStringLiteral("本地的阅读进度已是最新") + where);
        break;
    case Restored::Invalid:
        showRestored(false, kInvalidEntry);
        break;
    }
}

// ---- Book sources

void CloudBookSourceVC::viewDidLoad()
{
    setAutoBackuper(&CloudBookSourceAutoBackup::sharedInstance());
    CloudItemListVC::viewDidLoad();
}

void CloudBookSourceVC::configureCell(kit::TableViewCell *cell, const fnd::Value &item)
{
    QString type = item[QStringLiteral("sourceType")].toString();
    // A source without a type is shown as a text source.
    if (type.isEmpty()) type = QStringLiteral("text");
    cell->textLabel()->setText(BookSourceModelManager::sourceTypeEmojiBySourceType(type) +
                               item[QStringLiteral("sourceName")].toString());
    cell->detailTextLabel()->setText(QString());
}

void CloudBookSourceVC::onRecoveryEvent(std::optional<kit::IndexPath> path)
{
    BookSourceModelManager *store = ShelfServices::current().store;
    if (!store) return;
    fnd::Dict models;
    const fnd::Array rows = path ? fnd::Array{arrBaseData().at(path->row)} : arrBaseData().array();
    for (const fnd::Value &source : rows) {
        const QString name = source[QStringLiteral("sourceName")].toString();
        // Sources without a name cannot be keyed and are left out; of two with the same name the
        // later one stays. Rows named A, B and "" give two models.
        if (!name.isEmpty()) models.set(name, source);
    }
    // The store's own alert says what came, was updated, stayed or needs a newer version.
    if (models.isEmpty())
        showRestored(false, rows.isEmpty() ? kEmptyCopy : kInvalidEntry);
    else
        store->addModels(models, path.has_value(), true, true, false, true);
}

// ---- Reading history

void CloudReadHistoryVC::viewDidLoad()
{
    // Taken once, so that all rows show their age against the same moment, and before the base
    // call, which starts the first load.
    m_timeStamp = LCCommonTool::sharedInstance().getLastestTimeStamp();
    setAutoBackuper(&CloudReadHistoryAutoBackup::sharedInstance());
    CloudItemListVC::viewDidLoad();
}

void CloudReadHistoryVC::configureCell(kit::TableViewCell *cell, const fnd::Value &item)
{
    cell->textLabel()->setText(
        item[QStringLiteral("bookName")].toString() +
        QStringLiteral("(%1)").arg(item[QStringLiteral("author")].toString()));
    cell->detailTextLabel()->setText(LCCommonTool::sharedInstance().getLCFormatTimeStringV1(
        m_timeStamp - number(item[QStringLiteral("createdTime")])));
}

Restored CloudReadHistoryVC::recoveryHistory(const fnd::Value &entry)
{
    BookDbManager *db = ShelfServices::current().db;
    const QString key = entry[QStringLiteral("bookKey")].toString();
    if (!db || !entry.isDict() || key.isEmpty()) return Restored::Invalid;
    const fnd::Value local = db->readHistory(key);
    // An equal time counts as current, so an entry whose time matches the local one is not written
    // again.
    if (local.isDict() && number(entry[QStringLiteral("createdTime")]) <=
                              number(local[QStringLiteral("createdTime")]))
        return Restored::LocalNewer;
    db->addReadHistory(key, entry[QStringLiteral("bookName")].toString(),
                       entry[QStringLiteral("author")].toString(),
                       entry[QStringLiteral("createdTime")].toString());
    // The local entry was fetched before the write, which is what tells an update from an
    // addition.
    return local.isDict() ? Restored::Updated : Restored::Added;
}

void CloudReadHistoryVC::onRecoveryEvent(std::optional<kit::IndexPath> path)
{
    Counts counts;
    if (path) {
        // A single row goes through the same counting as the full list: one entry that is already
        // current is reported as "1条本地已是最新".
        ++counts[recoveryHistory(arrBaseData().at(path->row))];
    } else {
        for (const fnd::Value &entry : arrBaseData().array())
            ++counts[recoveryHistory(entry)];
    }
    showRestored(anyChange(counts), summary(counts, QStringLiteral("条"), QStringLiteral("新增"),
                                            QStringLiteral("更新")));
}

#include "shelf/backup/CloudItemListVCs.h"

#include "core/constants/AppConfig.h"
#include "core/toolbox/LCCommonTool.h"
#include "engine/records/BookSourceRecord.h"
#include "engine/source/BookSourceModelManager.h"
#include "platform/kit/table_view_cell.h"
#include "shelf/ShelfServices.h"
#include "storage/database/BookDbManager.h"
#include "storage/records/LCRecordGroupManagerV3.h"
#include "storage/shelf/BookShelfManager.h"

namespace {

double readTime(const fnd::Value &book)
{
    return book[QStringLiteral("_lRecord")][QStringLiteral("time")].toDouble();
}

double number(const fnd::Value &v)
{
    return v.isText() ? v.text().toDouble() : v.toDouble();
}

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

void CloudBookShelfVC::recoveryBook(const fnd::Value &cloudBook, QString *backGroupKey)
{
    const ShelfServices &s = ShelfServices::current();
    if (!s.shelf || !s.app || !cloudBook.isDict()) return;
    const QString key = s.app->getBookKey(cloudBook).toString();
    const fnd::Value shelved = s.shelf->getBookByBookKey(key);
    if (shelved.isDict()) {
        if (readTime(cloudBook) > readTime(shelved))
            shelved.dict().set(QStringLiteral("_lRecord"), cloudBook[QStringLiteral("_lRecord")]);
    } else {
        fnd::Dict book = cloudBook.dict().deepCopy();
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
        if (!groupKey.isEmpty() && groups.titleByGroupKey(groupKey).isNil())
            groups.addGroupByGroupKey(groupKey,
                                      book.value(QStringLiteral("_cloudGroupTitle")).toString());
        if (groups.titleByGroupKey(groupKey).isNil()) groupKey.clear();
        book.remove(QStringLiteral("_cloudGroupKey"));
        book.remove(QStringLiteral("_cloudGroupTitle"));
        s.shelf->addBook(book, groupKey, false);
    }
    if (backGroupKey) s.shelf->getBookByBookKey(key, backGroupKey);
}

void CloudBookShelfVC::onRecoveryEvent(std::optional<kit::IndexPath> path)
{
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    if (!path) {
        for (const fnd::Value &book : arrBaseData().array())
            recoveryBook(book);
        saveShelf();
        tool.showHudCustomType(0, QStringLiteral("已同步到本地"), QString(), 2, hudView());
        return;
    }
    QString groupKey;
    recoveryBook(arrBaseData().at(path->row), &groupKey);
    saveShelf();
    const BookShelfManager *shelf = ShelfServices::current().shelf;
    const QString title = shelf && !groupKey.isEmpty()
                              ? shelf->bookShelf().titleByGroupKey(groupKey).toString()
                              : QString();
    if (title.isEmpty())
        tool.showHudCustomType(0, QStringLiteral("已同步到本地"), QString(), 2, hudView());
    else
        tool.showHudCustomType(0, QStringLiteral("已同步到本地"),
                               QStringLiteral("已同步到书架'%1'").arg(title), 3, hudView());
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
    for (const fnd::Value &source : rows)
        models.set(source[QStringLiteral("sourceName")].toString(), source);
    store->addModels(models, path.has_value(), true, true, false, true);
}

// ---- Reading history

void CloudReadHistoryVC::viewDidLoad()
{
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

void CloudReadHistoryVC::recoveryHistory(const fnd::Value &entry)
{
    BookDbManager *db = ShelfServices::current().db;
    const QString key = entry[QStringLiteral("bookKey")].toString();
    if (!db || key.isEmpty()) return;
    const fnd::Value local = db->readHistory(key);
    if (local.isDict() && number(entry[QStringLiteral("createdTime")]) <=
                              number(local[QStringLiteral("createdTime")]))
        return;
    db->addReadHistory(key, entry[QStringLiteral("bookName")].toString(),
                       entry[QStringLiteral("author")].toString(),
                       entry[QStringLiteral("createdTime")].toString());
}

void CloudReadHistoryVC::onRecoveryEvent(std::optional<kit::IndexPath> path)
{
    if (path) {
        recoveryHistory(arrBaseData().at(path->row));
    } else {
        for (const fnd::Value &entry : arrBaseData().array())
            recoveryHistory(entry);
    }
    LCCommonTool::sharedInstance().showHudCustomType(0, QStringLiteral("已同步到本地"), QString(),
                                                     2, hudView());
}

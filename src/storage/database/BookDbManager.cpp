/*
 * Keeps two kinds of book records in the shared database: one table per book listing its stored
 * chapters by source, and one history table with a row per book. Chapter calls turn the book key
 * into a table name by MD5, create that table if needed, then bind the source name and a hashed
 * chapter id as values. History calls rely on the table that the constructor queues and
 * clearHistorys rebuilds. The class holds no state beyond its reference to the database, which
 * runs the statements.
 */
#include "storage/database/BookDbManager.h"

#include "storage/database/LCCommonDb.h"

#include "core/toolbox/LCCommonTool.h"

namespace {

const QString kHistoryColumns = QStringLiteral("bookKey, bookName, author, createdTime");

QString md5Of(const QString &text)
{
    return LCCommonTool::sharedInstance().getMd5String(text, false).value_or(QString());
}

QString orEmpty(const QString &text)
{
    // A null QString differs from an empty one; the history columns are NOT NULL, so a null is
    // swapped for a non-null empty text.
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

BookDbManager &BookDbManager::sharedInstance()
{
    static auto *manager = new BookDbManager(LCCommonDb::sharedInstance());
    return *manager;
}

// The history table is made on the database's queue: the app's start does not wait for it,
// and every statement made later runs after it.
BookDbManager::BookDbManager(LCCommonDb &db) : m_db(db)
{
    // The lambda holds the database and not this, which the static createHistoryTable allows; db
    // has to outlive the queued work.
    m_db.async([&db] { createHistoryTable(db); });
}

QString BookDbManager::getCpCachedTableNameByBookKey(const QString &bookKey) const
{
    const QString digest = md5Of(bookKey);
    // Without a digest the name is empty, not the bare prefix, which would be a valid table name
    // shared by every such key. A normal name has 8 + 32 = 40 characters, within the limit of
    // isValidTableName.
    return digest.isEmpty() ? QString() : QStringLiteral("cpCached") + digest;
}

void BookDbManager::createCpCachedTableByTableName(const QString &tableName)
{
    if (!LCCommonDb::isValidTableName(tableName) || m_db.existTable(tableName, true)) return;
    m_db.executeDbQuery(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (cpId TEXT NOT NULL, "
                                       "sourceName TEXT NOT NULL, PRIMARY KEY(cpId))")
                            .arg(tableName),
                        {}, 2);
}

QString BookDbManager::getCpCachedIdBySourceName(const QString &sourceName, const QString &cpTitle,
                                                 qint64 cpIndex) const
{
    // The parts are joined in this order before hashing: source "web", title "Intro" and index 2
    // hash "webIntro2". Changing the order or the format would orphan the ids already stored.
    return md5Of(sourceName + cpTitle + QString::number(cpIndex));
}

QString BookDbManager::chapterTable(const QString &bookKey, const QString &sourceName)
{
    // The source does not affect the table name, but a null one is refused here, before a table is
    // created for a call that cannot use it.
    if (bookKey.isNull() || sourceName.isNull()) return {};
    const QString table = getCpCachedTableNameByBookKey(bookKey);
    if (table.isEmpty()) return {};
    createCpCachedTableByTableName(table);
    return table;
}

fnd::Value BookDbManager::allCpCachedIdByBookKey(const QString &bookKey, const QString &sourceName)
{
    const QString table = chapterTable(bookKey, sourceName);
    if (table.isEmpty()) return {};
    const fnd::Value ids =
        m_db.executeDbQuery(QStringLiteral("select cpId from %1 where sourceName = ?").arg(table),
                            {sourceName}, 1, QStringLiteral("cpId"));
    if (ids.array().isEmpty()) return {};
    fnd::Dict byId;
    // cpId is the table's primary key, so ids do not repeat and no entry overwrites another.
    for (const fnd::Value &id : ids.array())
        byId.set(id.toString(), id);
    return byId;
}

bool BookDbManager::isCpCached(const QString &cpTitle, qint64 cpIndex, const QString &bookKey,
                               const QString &sourceName)
{
    const QString table = chapterTable(bookKey, sourceName);
    if (table.isEmpty()) return false;
    const fnd::Value row = m_db.executeDbQuery(
        QStringLiteral("select cpId from %1 where cpId = ? and sourceName = ?").arg(table),
        {getCpCachedIdBySourceName(sourceName, cpTitle, cpIndex), sourceName}, 0);
    // With no column name, shape 0 gives a dictionary for a found row and nil otherwise, so the
    // type alone answers the question.
    return row.isDict();
}

void BookDbManager::setCpCached(const QString &cpTitle, qint64 cpIndex, const QString &bookKey,
                                const QString &sourceName)
{
    const QString table = chapterTable(bookKey, sourceName);
    if (table.isEmpty()) return;
    // REPLACE on the cpId key makes marking the same chapter twice leave a single row.
    m_db.executeDbQuery(
        QStringLiteral("REPLACE INTO %1 (cpId, sourceName) values (?, ?)").arg(table),
        {getCpCachedIdBySourceName(sourceName, cpTitle, cpIndex), sourceName}, 2);
}

void BookDbManager::deleteCpCachedTable(const QString &bookKey)
{
    // The name is computed directly because chapterTable would first create the table about to be
    // dropped. The drop covers the chapters of every source of the book.
    const QString table = getCpCachedTableNameByBookKey(bookKey);
    if (!table.isEmpty()) m_db.dropTable(table);
}

void BookDbManager::createHistoryTable(LCCommonDb &db)
{
    // Asks the database itself and not the remembered answer. IF NOT EXISTS still matters, as the
    // check and the creation are separate statements.
    if (db.existTable(kReadHistoryTable, false)) return;
    db.executeDbQuery(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (bookKey TEXT NOT NULL, "
                                     "bookName TEXT NOT NULL, author TEXT NOT NULL, "
                                     "createdTime TEXT NOT NULL, PRIMARY KEY(bookKey))")
                          .arg(kReadHistoryTable),
                      {}, 2);
}

void BookDbManager::addReadHistory(const QString &bookKey, const QString &bookName,
                                   const QString &author, const QString &createdTime)
{
    if (bookKey.isNull()) return;
    // The time is taken before queueing, so the row carries the moment of the call and not that of
    // the write.
    const QString time = createdTime.isNull()
                             ? LCCommonTool::sharedInstance().getLastestTimeStampStr()
                             : createdTime;
    // Written on the database's queue without waiting: opening a book must not wait on a
    // commit, and any later read of the history runs after the write.
    const QList<fnd::Value> row{bookKey, orEmpty(bookName), orEmpty(author), time};
    m_db.async([db = &m_db, row] {
        db->executeDbQuery(QStringLiteral("REPLACE INTO readHistory (%1) values (?, ?, ?, ?)")
                               .arg(kHistoryColumns),
                           row, 2);
    });
}

fnd::Value BookDbManager::readHistory(const QString &bookKey)
{
    if (bookKey.isNull()) return {};
    return m_db.executeDbQuery(
        QStringLiteral("select %1 from readHistory where bookKey = ?").arg(kHistoryColumns),
        {bookKey}, 0);
}

fnd::Value BookDbManager::readHistorys()
{
    // Times compare as text, so they need one format and width to sort by age: "9" would come
    // before "10" in this descending order.
    return m_db.executeDbQuery(
        QStringLiteral("select %1 from readHistory order by createdTime desc").arg(kHistoryColumns),
        {}, 1);
}

void BookDbManager::deleteHistory(const QString &bookKey)
{
    if (bookKey.isNull()) return;
    m_db.executeDbQuery(QStringLiteral("DELETE FROM readHistory WHERE bookKey = ?"), {bookKey}, 2);
}

void BookDbManager::clearHistorys()
{
    // The table has to be made again at once, because the history reads and writes do not create
    // it themselves.
    m_db.dropTable(kReadHistoryTable);
    createHistoryTable(m_db);
}

#pragma once
// The book-facing tables of the app database: which chapters of a book have their text
// stored locally, per book source (one table "cpCached" + MD5 of the book key per book),
// and the reading history ("readHistory", one row per book key, newest first).
// Callable from any thread; every statement goes through the database's queue.

#include "platform/foundation/value.h"

#include <QString>

class LCCommonDb;

inline const QString kReadHistoryTable = QStringLiteral("readHistory");

class BookDbManager
{
public:
    static BookDbManager &sharedInstance();
    // Creates "readHistory" when missing.
    explicit BookDbManager(LCCommonDb &db);

    LCCommonDb &db() const { return m_db; }

    // "cpCached" + the 32-digit MD5 of the book key; empty for an empty key.
    QString getCpCachedTableNameByBookKey(const QString &bookKey) const;
    void createCpCachedTableByTableName(const QString &tableName);
    // MD5 of source name, chapter title and index: one id per (source, title, index).
    QString getCpCachedIdBySourceName(const QString &sourceName, const QString &cpTitle,
                                      qint64 cpIndex) const;
    // id -> id for every chapter of the source stored for the book, or nil when none.
    fnd::Value allCpCachedIdByBookKey(const QString &bookKey, const QString &sourceName);
    bool isCpCached(const QString &cpTitle, qint64 cpIndex, const QString &bookKey,
                    const QString &sourceName);
    void setCpCached(const QString &cpTitle, qint64 cpIndex, const QString &bookKey,
                     const QString &sourceName);
    // Drops the book's chapter table (and its remembered existence).
    void deleteCpCachedTable(const QString &bookKey);

    static void createHistoryTable(LCCommonDb &db);
    // Replaces the book's row; a missing name or author is written as "", a missing time as now.
    // Queued without waiting (reads of the history come after it).
    void addReadHistory(const QString &bookKey, const QString &bookName, const QString &author,
                        const QString &createdTime = {});
    // {bookKey, bookName, author, createdTime} or nil.
    fnd::Value readHistory(const QString &bookKey);
    // Every row, latest createdTime (as text) first.
    fnd::Value readHistorys();
    void deleteHistory(const QString &bookKey);
    void clearHistorys();

private:
    // The book's chapter table, created when missing; empty when it cannot be named.
    QString chapterTable(const QString &bookKey, const QString &sourceName);

    LCCommonDb &m_db;
};

#pragma once
// The app's one SQLite store, "lcdatabase.sqlite" in the private data folder: small
// key-value tables (default "AppConfig"), table existence and removal, and a generic query
// whose result shape the caller picks. Per-book chapter tables and the reading history are
// built on it (BookDbManager).
//
// Every statement runs on one serial database queue, so callers may come from any thread.
// Values always travel as bound parameters; only table names are written into statement
// text, and only names of letters, digits and underscores are accepted.
//
// Result shapes (backType): 2 runs an update and answers nil; 1 answers an array of every
// row (dictionaries column -> value, or that column's values when columnName is given; an
// empty array when no row); 3 answers the result's column names in lower case; anything
// else answers the first row (or that column's value in it), nil when there is none. An
// open result set cannot leave the queue, so the shape 4 of older callers answers nil.
// SQL NULL reads as the null marker.

#include "platform/foundation/value.h"

#include <QList>
#include <QString>

#include <functional>

#include <memory>

namespace fnd::dispatch {
class SerialQueue;
}
namespace storage {
class SqliteConnection;
}

inline const QString kAppConfigTable = QStringLiteral("AppConfig");

class LCCommonDb
{
public:
    static LCCommonDb &sharedInstance();
    // Opens (creating) the database at path on its queue, without waiting: statements wait
    // for the opening. With an empty path no queue exists and every statement answers nil.
    explicit LCCommonDb(const QString &path);
    ~LCCommonDb();
    LCCommonDb(const LCCommonDb &) = delete;
    LCCommonDb &operator=(const LCCommonDb &) = delete;

    const QString &path() const { return m_path; }

    // Runs one statement with its bound values and shapes the result (see above). With a
    // cacheType, query results are kept in the toolbox's memory cache of that type under
    // the statement, its values and the shape, and answered from there next time.
    fnd::Value executeDbQuery(const QString &sql, const QList<fnd::Value> &args, int backType,
                              const QString &columnName = {}, const QString &cacheType = {});

    // With useCache, a remembered yes answers at once; a no is never remembered.
    bool existTable(const QString &tableName, bool useCache);
    // Drops the table and forgets everything cached under its name.
    void dropTable(const QString &tableName);
    // Creates a key-value table (key, value, createdTime) unless it exists.
    void createValueKeyTable(const QString &tableName);
    // A null table name means "AppConfig"; each of these creates its table first.
    fnd::Value allObjectFromTable(const QString &tableName = {});
    fnd::Value objectForKey(const QString &key, const QString &column,
                            const QString &tableName = {});
    // The key's value, or a null text when there is none.
    QString stringForKey(const QString &key, const QString &tableName = {});
    // Writes the key's row stamped with now, or deletes it for a null value.
    void setString(const QString &value, const QString &key, const QString &tableName = {});

    // Single values kept in the user defaults; a null value removes the key.
    void setKeyChain(const QString &key, const QString &value);
    QString getKeyChain(const QString &key);

    static bool isValidTableName(const QString &tableName);

    // Runs work on the database's queue after everything queued before it, without waiting;
    // statements made from it run at once. Nothing runs without a queue.
    void async(std::function<void()> work);

private:
    fnd::Value runQuery(const QString &sql, const QList<fnd::Value> &args, int backType,
                        const QString &columnName);
    QString keyValueTable(const QString &tableName);

    QString m_path;
    std::unique_ptr<storage::SqliteConnection> m_db; // used on m_queue only
    std::unique_ptr<fnd::dispatch::SerialQueue> m_queue;
};

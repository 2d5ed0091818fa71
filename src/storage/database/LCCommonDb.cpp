/*
 * Runs the app's SQL on one serial queue and turns each result into plain values before it leaves
 * that queue. executeDbQuery consults an optional memory cache, then runQuery prepares, steps and
 * shapes the statement inside a blocking sync. The key-value calls first go through keyValueTable,
 * which checks the name and creates the table. The connection is opened by the first queued job,
 * so later jobs find it in place. The key chain calls use the user defaults and touch neither
 * queue nor database.
 */
#include "storage/database/LCCommonDb.h"

#include "storage/database/SqliteConnection.h"

#include "core/toolbox/LCCommonTool.h"
#include "platform/foundation/dispatch.h"
#include "platform/foundation/json.h"
#include "platform/foundation/user_defaults.h"

#include <QRegularExpression>

namespace {

const QString kExistTableKey = QStringLiteral("existTable");

// Steps through the whole result. A column name absent from the result yields nil and is skipped,
// while SQL NULL arrives as the null marker and is kept. A failure midway discards the rows read
// so far and answers nil, which tells it apart from an empty array.
fnd::Value shapeRows(storage::SqliteStatement &statement, const QString &columnName)
{
    fnd::Array rows;
    while (statement.next()) {
        const fnd::Value v = columnName.isEmpty() ? fnd::Value(statement.rowDictionary())
                                                  : statement.columnValue(columnName);
        if (!v.isNil()) rows.append(v);
    }
    return statement.failed() ? fnd::Value() : fnd::Value(rows);
}

// Needs no step: the names are known once the statement is prepared, so they come back even when
// the query has no rows.
fnd::Value shapeColumnNames(const storage::SqliteStatement &statement)
{
    fnd::Array names;
    for (int i = 0; i < statement.columnCount(); ++i)
        names.append(statement.columnName(i).toLower());
    return names;
}

// Steps once and leaves any further rows unread; no row and a failed step both answer nil.
fnd::Value shapeFirstRow(storage::SqliteStatement &statement, const QString &columnName)
{
    if (!statement.next()) return {};
    return columnName.isEmpty() ? fnd::Value(statement.rowDictionary())
                                : statement.columnValue(columnName);
}

// The values and the shape belong in the key because the same SQL text gives different answers for
// other bound values or another backType.
QString cacheKeyOf(const QString &sql, const QList<fnd::Value> &args, int backType)
{
    fnd::Array values;
    for (const fnd::Value &v : args)
        values.append(v);
    return sql + fnd::json::writeText(values) + u'_' + QString::number(backType);
}

} // namespace

LCCommonDb &LCCommonDb::sharedInstance()
{
    static auto *db = new LCCommonDb(LCCommonTool::sharedInstance().appDataDirPath() +
                                     QStringLiteral("/lcdatabase.sqlite"));
    return *db;
}

LCCommonDb::LCCommonDb(const QString &path) : m_path(path)
{
    if (m_path.isEmpty()) return;
    m_queue = std::make_unique<fnd::dispatch::SerialQueue>(QStringLiteral("database"));
    // Being the first job on the queue, this sets m_db before any statement can use it. If opening
    // fails, m_db still holds an object, whose prepare then returns invalid statements.
    m_queue->async([this] { m_db = std::make_unique<storage::SqliteConnection>(m_path); });
}

void LCCommonDb::async(std::function<void()> work)
{
    if (m_queue) m_queue->async(std::move(work));
}

LCCommonDb::~LCCommonDb()
{
    // The sync waits for the jobs queued earlier, which use this object, and closes the connection
    // on the queue where it was used.
    if (m_queue) m_queue->sync([this] { m_db.reset(); });
}

bool LCCommonDb::isValidTableName(const QString &tableName)
{
    // Table names cannot be bound as parameters, so this pattern guards what is written into SQL.
    // One leading letter or underscore plus up to 127 more characters allows 128; "1abc" is
    // refused for its leading digit.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]{0,127}$"));
    return plainName.match(tableName).hasMatch();
}

// Callers must have checked that m_queue exists. The statement lives inside the job, so it is
// finalized on the queue before sync returns and only the shaped value gets out.
fnd::Value LCCommonDb::runQuery(const QString &sql, const QList<fnd::Value> &args, int backType,
                                const QString &columnName)
{
    fnd::Value result;
    m_queue->sync([&] {
        storage::SqliteStatement statement = m_db->prepare(sql, args);
        // SQL that does not compile, or a wrong number of values, leaves the result nil.
        if (!statement.isValid()) return;
        switch (backType) {
        case 2:
            // An update takes effect by being stepped; the loop runs it to its end and ignores
            // rows it may return.
            while (statement.next()) {
            }
            break;
        case 1:
            result = shapeRows(statement, columnName);
            break;
        case 3:
            result = shapeColumnNames(statement);
            break;
        case 4:
            break;
        default:
            result = shapeFirstRow(statement, columnName);
            break;
        }
    });
    return result;
}

fnd::Value LCCommonDb::executeDbQuery(const QString &sql, const QList<fnd::Value> &args,
                                      int backType, const QString &columnName,
                                      const QString &cacheType)
{
    if (sql.isEmpty() || !m_queue) return {};
    // Updates bypass the cache, since an answer from memory would skip the write.
    if (backType == 2 || cacheType.isEmpty()) return runQuery(sql, args, backType, columnName);
    // Cached results are handed out as copies: callers on other threads may change theirs.
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    const QString key = cacheKeyOf(sql, args, backType);
    const fnd::Value cached = tool.getCacheByType(cacheType, key);
    if (!cached.isNil()) return cached.deepCopy();
    const fnd::Value result = runQuery(sql, args, backType, columnName);
    // Nil is not stored, so a failed query or a missing first row is looked up again next time.
    // The cache gets its own copy, as the caller keeps the original.
    if (!result.isNil()) tool.setCache(result.deepCopy(), cacheType, key);
    return result;
}

bool LCCommonDb::existTable(const QString &tableName, bool useCache)
{
    if (tableName.isNull() || !m_queue) return false;
    LCCommonTool &tool = LCCommonTool::sharedInstance();
    if (useCache && tool.getCacheByType(tableName, kExistTableKey).toBool()) return true;
    // SQLite names the result column after the expression, so the column asked for must match
    // "count(name)" exactly.
    const fnd::Value count = runQuery(
        QStringLiteral("select count(name) from sqlite_master where type='table' and name=?"),
        {tableName}, 0, QStringLiteral("count(name)"));
    const bool exists = count.toInt() > 0;
    // The table name serves as the cache type, which lets dropTable forget this answer by clearing
    // that type. Only a yes is kept, so a table created later is still noticed.
    if (exists && useCache) tool.setCache(true, tableName, kExistTableKey);
    return exists;
}

void LCCommonDb::dropTable(const QString &tableName)
{
    if (tableName.isNull()) return;
    if (isValidTableName(tableName) && existTable(tableName, true))
        executeDbQuery(QStringLiteral("drop table %1").arg(tableName), {}, 2);
    // Runs even when there was nothing to drop. Without it, existTable would go on answering yes
    // and the create calls would skip a table that is gone.
    LCCommonTool::sharedInstance().clearCacheByType(tableName, 0);
}

void LCCommonDb::createValueKeyTable(const QString &tableName)
{
    // A new table is found missing on the first call, found by query on the second and remembered
    // from then on, so later key-value calls skip the lookup.
    if (!isValidTableName(tableName) || existTable(tableName, true)) return;
    executeDbQuery(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (key TEXT NOT NULL, value TEXT "
                                  "NOT NULL, createdTime TEXT NOT NULL, PRIMARY KEY(key))")
                       .arg(tableName),
                   {}, 2);
}

// The table a key-value call works on, created when missing; empty for a name that cannot
// go into a statement.
QString LCCommonDb::keyValueTable(const QString &tableName)
{
    // Only a null name picks the default; an empty but non-null one fails the name check below and
    // gives no table.
    const QString table = tableName.isNull() ? kAppConfigTable : tableName;
    if (!isValidTableName(table)) return {};
    createValueKeyTable(table);
    return table;
}

fnd::Value LCCommonDb::allObjectFromTable(const QString &tableName)
{
    const QString table = keyValueTable(tableName);
    if (table.isEmpty()) return {};
    return executeDbQuery(QStringLiteral("select * from %1").arg(table), {}, 1);
}

fnd::Value LCCommonDb::objectForKey(const QString &key, const QString &column,
                                    const QString &tableName)
{
    if (key.isNull()) return {};
    const QString table = keyValueTable(tableName);
    if (table.isEmpty()) return {};
    // A null or empty column returns both value and createdTime as a dictionary; a named one
    // returns just that field.
    return executeDbQuery(
        QStringLiteral("select value, createdTime from %1 where key = ?").arg(table), {key}, 0,
        column);
}

QString LCCommonDb::stringForKey(const QString &key, const QString &tableName)
{
    const fnd::Value value = objectForKey(key, QStringLiteral("value"), tableName);
    return value.isText() ? value.text() : QString();
}

void LCCommonDb::setString(const QString &value, const QString &key, const QString &tableName)
{
    if (key.isNull()) return;
    const QString table = keyValueTable(tableName);
    if (table.isEmpty()) return;
    // Null means delete, whereas an empty non-null text is stored as a value.
    if (value.isNull()) {
        executeDbQuery(QStringLiteral("DELETE FROM %1 WHERE key = ?").arg(table), {key}, 2);
        return;
    }
    executeDbQuery(
        QStringLiteral("REPLACE INTO %1 (key, value, createdTime) values (?, ?, ?)").arg(table),
        {key, value, LCCommonTool::sharedInstance().getLastestTimeStampStr()}, 2);
}

void LCCommonDb::setKeyChain(const QString &key, const QString &value)
{
    if (key.isNull()) return;
    fnd::UserDefaults::standard().set(key, value.isNull() ? fnd::Value() : fnd::Value(value));
}

QString LCCommonDb::getKeyChain(const QString &key)
{
    fnd::UserDefaults &defaults = fnd::UserDefaults::standard();
    // The contains check makes a missing key answer a null text.
    if (key.isNull() || !defaults.contains(key)) return {};
    return defaults.string(key);
}

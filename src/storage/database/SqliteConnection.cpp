/*
 * Wraps a SQLite connection and its statements so that their handles are released by destructors.
 * prepare compiles the SQL, binds all values and hands out a movable statement; the caller then
 * alternates next() with the column readers. Any failure on the way to a statement yields an
 * invalid one, whose readers answer nil, zero or empty. A statement has a single owner, and
 * connection and statements must be used by one thread at a time.
 */
#include "storage/database/SqliteConnection.h"

#include <sqlite3.h>

#include <utility>

namespace storage {

SqliteStatement::~SqliteStatement()
{
    if (m_stmt) sqlite3_finalize(m_stmt);
}

SqliteStatement::SqliteStatement(SqliteStatement &&other) noexcept
    : m_stmt(std::exchange(other.m_stmt, nullptr)), m_failed(other.m_failed)
{
}

SqliteStatement &SqliteStatement::operator=(SqliteStatement &&other) noexcept
{
    if (this != &other) {
        // The handle held so far is finalized before it is overwritten, or it would leak; the
        // self-check above keeps a self-move from destroying its own statement.
        if (m_stmt) sqlite3_finalize(m_stmt);
        m_stmt = std::exchange(other.m_stmt, nullptr);
        m_failed = other.m_failed;
    }
    return *this;
}

bool SqliteStatement::bind(const QList<fnd::Value> &args)
{
    // The count must match exactly, because SQLite would quietly treat an unbound parameter as
    // NULL. Two placeholders with one value therefore fail.
    if (!m_stmt || args.size() != sqlite3_bind_parameter_count(m_stmt)) return false;
    for (int i = 0; i < args.size(); ++i) {
        const fnd::Value &v = args.at(i);
        // SQLite numbers parameters from 1, while the list starts at 0.
        const int slot = i + 1;
        int rc = SQLITE_OK;
        switch (v.type()) {
        case fnd::Value::Type::Nil:
        case fnd::Value::Type::Null:
            rc = sqlite3_bind_null(m_stmt, slot);
            break;
        case fnd::Value::Type::Bool:
        case fnd::Value::Type::Int:
            rc = sqlite3_bind_int64(m_stmt, slot, v.toInt());
            break;
        case fnd::Value::Type::Double:
        case fnd::Value::Type::Float:
            rc = sqlite3_bind_double(m_stmt, slot, v.toDouble());
            break;
        case fnd::Value::Type::Date:
            rc = sqlite3_bind_double(m_stmt, slot, v.date().secondsSince1970);
            break;
        case fnd::Value::Type::Bytes:
            rc = sqlite3_bind_blob64(m_stmt, slot, v.bytes().constData(),
                                     sqlite3_uint64(v.bytes().size()), SQLITE_TRANSIENT);
            break;
        default: {
            const QByteArray utf8 = (v.isText() ? v.text() : v.description()).toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because utf8 is
            // destroyed at the end of this block.
            rc = sqlite3_bind_text64(m_stmt, slot, utf8.constData(), sqlite3_uint64(utf8.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        }
        if (rc != SQLITE_OK) return false;
    }
    return true;
}

bool SqliteStatement::next()
{
    if (!m_stmt) return false;
    const int rc = sqlite3_step(m_stmt);
    // Anything but a row or a normal end, a busy database included, counts as failure. Loops
    // should stop at the first false, since stepping again after the end restarts the statement.
    m_failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
    return rc == SQLITE_ROW;
}

int SqliteStatement::columnCount() const
{
    return m_stmt ? sqlite3_column_count(m_stmt) : 0;
}

QString SqliteStatement::columnName(int i) const
{
    return m_stmt ? QString::fromUtf8(sqlite3_column_name(m_stmt, i)) : QString();
}

fnd::Value SqliteStatement::columnValue(int i) const
{
    // The index is checked here because SQLite leaves reading a column out of range undefined.
    if (!m_stmt || i < 0 || i >= columnCount()) return {};
    switch (sqlite3_column_type(m_stmt, i)) {
    case SQLITE_INTEGER:
        return fnd::Value(qint64(sqlite3_column_int64(m_stmt, i)));
    case SQLITE_FLOAT:
        return fnd::Value(sqlite3_column_double(m_stmt, i));
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, i));
        return fnd::Value(QByteArray(data, sqlite3_column_bytes(m_stmt, i)));
    }
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i));
        // The size is asked for after the text, so that it counts the bytes of the UTF-8 form just
        // fetched; it also keeps text with embedded zero characters whole.
        const int size = sqlite3_column_bytes(m_stmt, i);
        // An empty text stays a (non-null) empty text.
        return fnd::Value(size > 0 ? QString::fromUtf8(text, size) : QStringLiteral(""));
    }
    default:
        return fnd::Value::null();
    }
}

fnd::Value SqliteStatement::columnValue(const QString &name) const
{
    // Names are compared case-sensitively, and the first of several equal names wins.
    for (int i = 0; i < columnCount(); ++i) {
        if (columnName(i) == name) return columnValue(i);
    }
    return {};
}

fnd::Dict SqliteStatement::rowDictionary() const
{
    fnd::Dict row;
    for (int i = 0; i < columnCount(); ++i)
        row.set(columnName(i), columnValue(i));
    return row;
}

SqliteConnection::SqliteConnection(const QString &path)
{
    // NOMUTEX drops SQLite's own lock on the connection, so callers must serialize their use of
    // it.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, flags, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it must be closed; the
        // null set afterwards is what isOpen and prepare test.
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

SqliteConnection::~SqliteConnection()
{
    // Unlike sqlite3_close, the v2 form accepts statements not yet finalized and frees the
    // connection once the last one is.
    if (m_db) sqlite3_close_v2(m_db);
}

SqliteStatement SqliteConnection::prepare(const QString &sql, const QList<fnd::Value> &args)
{
    if (!m_db) return {};
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt *stmt = nullptr;
    // Only the first statement in the text is compiled, as the tail pointer is not requested.
    // Blank text compiles to a null handle, which bind then rejects.
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return {};
    }
    SqliteStatement statement(stmt);
    if (!statement.bind(args)) return {};
    return statement;
}

bool SqliteConnection::execute(const QString &sql, const QList<fnd::Value> &args)
{
    SqliteStatement statement = prepare(sql, args);
    if (!statement.isValid()) return false;
    while (statement.next()) {
    }
    // next() returns false both at the end and on an error, so the flag decides whether the run
    // succeeded.
    return !statement.failed();
}

QString SqliteConnection::lastError() const
{
    // SQLite keeps only the latest error of the connection, so read it before making another call.
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("database not open");
}

} // namespace storage

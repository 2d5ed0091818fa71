#pragma once
// A small owner of one SQLite connection and its prepared statements. Data only ever
// travels as bound parameters; statement text is the caller's fixed template.
// Not thread-safe: the owner keeps every use on one queue.

#include "platform/foundation/value.h"

#include <QList>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace storage {

class SqliteStatement
{
public:
    SqliteStatement() = default;
    ~SqliteStatement();
    SqliteStatement(SqliteStatement &&other) noexcept;
    SqliteStatement &operator=(SqliteStatement &&other) noexcept;
    SqliteStatement(const SqliteStatement &) = delete;
    SqliteStatement &operator=(const SqliteStatement &) = delete;

    bool isValid() const { return m_stmt != nullptr; }
    // Binds the values to ?1..?n. Nil and null bind SQL NULL; bools and integers bind
    // integers; floats and doubles bind reals; bytes bind blobs; dates bind their seconds;
    // anything else binds its printed text. False when a value cannot be bound.
    bool bind(const QList<fnd::Value> &args);
    // Moves to the next row: true while a row is ready; false at the end or on an error.
    bool next();
    // The last next() failed (as opposed to reaching the end).
    bool failed() const { return m_failed; }

    int columnCount() const;
    QString columnName(int i) const;
    // NULL reads as the null marker, so a present-but-empty column is told from a missing one.
    fnd::Value columnValue(int i) const;
    // Nil when the row has no column of that name.
    fnd::Value columnValue(const QString &name) const;
    fnd::Dict rowDictionary() const;

private:
    friend class SqliteConnection;
    explicit SqliteStatement(sqlite3_stmt *stmt) : m_stmt(stmt) {}
    sqlite3_stmt *m_stmt = nullptr;
    bool m_failed = false;
};

class SqliteConnection
{
public:
    // Opens the file for reading and writing, creating it when missing.
    explicit SqliteConnection(const QString &path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection &) = delete;
    SqliteConnection &operator=(const SqliteConnection &) = delete;

    bool isOpen() const { return m_db != nullptr; }
    // An invalid statement when the text does not compile (see lastError()).
    SqliteStatement prepare(const QString &sql, const QList<fnd::Value> &args = {});
    // Runs a statement to its end; false on any failure.
    bool execute(const QString &sql, const QList<fnd::Value> &args = {});
    QString lastError() const;

private:
    sqlite3 *m_db = nullptr;
};

} // namespace storage

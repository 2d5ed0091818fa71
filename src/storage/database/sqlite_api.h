#pragma once
// The SQLite API as this folder uses it. The library is not linked
// (platform/foundation/opened_library.h): this folder calls it through the functions of
// namespace sqlite below, one for each library function it calls, of the same name and
// signature; the first call opens it, on the database's queue.

#include <sqlite3.h>

// Return type, name, parameters and arguments of each library function called.
#define QUORVEL_SQLITE_FUNCTIONS(X) \
    X(int, sqlite3_open_v2, (const char *path, sqlite3 **db, int flags, const char *vfs), (path, db, flags, vfs)) \
    X(int, sqlite3_close, (sqlite3 *db), (db)) \
    X(int, sqlite3_close_v2, (sqlite3 *db), (db)) \
    X(const char *, sqlite3_errmsg, (sqlite3 *db), (db)) \
    X(int, sqlite3_prepare_v2, (sqlite3 *db, const char *sql, int bytes, sqlite3_stmt **stmt, const char **tail), (db, sql, bytes, stmt, tail)) \
    X(int, sqlite3_finalize, (sqlite3_stmt *stmt), (stmt)) \
    X(int, sqlite3_step, (sqlite3_stmt *stmt), (stmt)) \
    X(int, sqlite3_bind_parameter_count, (sqlite3_stmt *stmt), (stmt)) \
    X(int, sqlite3_bind_null, (sqlite3_stmt *stmt, int slot), (stmt, slot)) \
    X(int, sqlite3_bind_int64, (sqlite3_stmt *stmt, int slot, sqlite3_int64 value), (stmt, slot, value)) \
    X(int, sqlite3_bind_double, (sqlite3_stmt *stmt, int slot, double value), (stmt, slot, value)) \
    X(int, sqlite3_bind_blob64, (sqlite3_stmt *stmt, int slot, const void *data, sqlite3_uint64 bytes, void (*release)(void *)), (stmt, slot, data, bytes, release)) \
    X(int, sqlite3_bind_text64, (sqlite3_stmt *stmt, int slot, const char *text, sqlite3_uint64 bytes, void (*release)(void *), unsigned char encoding), (stmt, slot, text, bytes, release, encoding)) \
    X(int, sqlite3_column_count, (sqlite3_stmt *stmt), (stmt)) \
    X(const char *, sqlite3_column_name, (sqlite3_stmt *stmt, int i), (stmt, i)) \
    X(int, sqlite3_column_type, (sqlite3_stmt *stmt, int i), (stmt, i)) \
    X(sqlite3_int64, sqlite3_column_int64, (sqlite3_stmt *stmt, int i), (stmt, i)) \
    X(double, sqlite3_column_double, (sqlite3_stmt *stmt, int i), (stmt, i)) \
    X(const void *, sqlite3_column_blob, (sqlite3_stmt *stmt, int i), (stmt, i)) \
    X(int, sqlite3_column_bytes, (sqlite3_stmt *stmt, int i), (stmt, i)) \
    X(const unsigned char *, sqlite3_column_text, (sqlite3_stmt *stmt, int i), (stmt, i))

namespace sqlite {

#define QUORVEL_SQLITE_DECLARE(ret, name, params, args) ret name params;
QUORVEL_SQLITE_FUNCTIONS(QUORVEL_SQLITE_DECLARE)
#undef QUORVEL_SQLITE_DECLARE

} // namespace sqlite

/*
 * Wraps one SQLite connection and the statements prepared on it. Open sets the connection's modes
 * and applies the schema; Prepare compiles each SQL text once and hands out a short-lived
 * SqlStatement that binds, steps and finally resets the cached statement. Errors go to stderr and
 * stay recorded in the SqlStatement, so a chain of binds needs one check at its end. Close
 * finalizes the cached statements, so no SqlStatement may be in use when it runs.
 */
#include "SqliteDb.h"

#include <sqlite3.h>

#include <cstdio>

namespace {

void LogError(const std::string& path, const char* what, const char* detail)
{
    std::fprintf(stderr, "error: store %s: %s: %s\n", path.c_str(), what, detail);
}

} // namespace

SqlStatement::SqlStatement(sqlite3_stmt* stmt, const std::string& path) : m_stmt(stmt), m_path(path)
{
    // A statement that could not be prepared counts as failed from the start, so binds skip it and
    // Run returns false.
    m_failed = stmt == nullptr;
}

SqlStatement::~SqlStatement()
{
    if (!m_stmt)
        return;
    // Reset ends a query that was not stepped to its end, but keeps the bound values; those need
    // the second call, or they would carry over to the next user.
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

void SqlStatement::Report(int rc)
{
    m_failed = true;
    LogError(m_path, sqlite3_sql(m_stmt), sqlite3_errstr(rc));
}

SqlStatement& SqlStatement::Bind(int index, std::int64_t value)
{
    if (m_stmt) {
        const int rc = sqlite3_bind_int64(m_stmt, index, value);
        if (rc != SQLITE_OK)
            Report(rc);
    }
    return *this;
}

SqlStatement& SqlStatement::BindText(int index, std::string_view text)
{
    if (m_stmt) {
        // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so the caller's buffer may
        // go away before Step. Parameter indexes start at 1.
        const int rc = sqlite3_bind_text(m_stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            Report(rc);
    }
    return *this;
}

SqlStatement& SqlStatement::BindBlob(int index, std::string_view bytes)
{
    if (m_stmt) {
        // A zero-length blob must still be a blob, not NULL: give it a non-null pointer.
        const char* data = bytes.empty() ? "" : bytes.data();
        const int rc = sqlite3_bind_blob(m_stmt, index, data, static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
        if (rc != SQLITE_OK)
            Report(rc);
    }
    return *this;
}

bool SqlStatement::Step()
{
    if (!m_stmt || m_failed)
        return false;
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc != SQLITE_DONE)
        Report(rc);
    return false;
}

bool SqlStatement::Run()
{
    // Step returns false both at the end and on an error, so the answer is taken from m_failed.
    Step();
    return !m_failed;
}

std::int64_t SqlStatement::Int(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

std::string_view SqlStatement::Blob(int column) const
{
    // The view points into SQLite's memory: copy it before the next Step or the end of this
    // SqlStatement. NULL and a zero-length blob both come back empty. Columns count from 0.
    const void* data = sqlite3_column_blob(m_stmt, column);
    const int size = sqlite3_column_bytes(m_stmt, column);
    if (!data || size <= 0)
        return {};
    return {static_cast<const char*>(data), static_cast<std::size_t>(size)};
}

SqliteDb::~SqliteDb()
{
    Close();
}

bool SqliteDb::Open(const std::string& path, const char* schema)
{
    Close();
    m_path = path;
    // NOMUTEX leaves the connection without a lock of its own, so callers must use it from one
    // thread at a time.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(path.c_str(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still leave a handle, which holds the detailed message and has to be
        // closed.
        LogError(m_path, "open", m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc));
        Close();
        return false;
    }
    sqlite3_busy_timeout(m_db, 2000);
    // WAL keeps every committed write across a crash of the program; NORMAL syncs at checkpoints.
    // Only this process uses the file while it is open, so it is locked once instead of at every call.
    bool ok = Exec("PRAGMA locking_mode=EXCLUSIVE");
    if (ok) {
        SqlStatement mode = Prepare("PRAGMA journal_mode=WAL");
        ok = mode.Step() && mode.Blob(0) == "wal";
    }
    if (!ok || !Exec("PRAGMA synchronous=NORMAL; PRAGMA cache_size=-8192; PRAGMA mmap_size=268435456") || !Exec(schema)) {
        LogError(m_path, "open", "not a usable store database");
        Close();
        return false;
    }
    return true;
}

void SqliteDb::Close()
{
    // Statements go first, because sqlite3_close refuses to close a connection that still has any.
    for (auto& entry : m_statements)
        sqlite3_finalize(entry.second);
    m_statements.clear();
    if (m_db) {
        sqlite3_close(m_db);
        m_db = nullptr;
    }
}

SqlStatement SqliteDb::Prepare(const char* sql)
{
    if (!m_db)
        return SqlStatement(nullptr, m_path);
    // The SQL text is the key, so two live SqlStatements with the same text share one sqlite3_stmt
    // and would disturb each other's position and bindings.
    auto found = m_statements.find(std::string_view(sql));
    if (found != m_statements.end())
        return SqlStatement(found->second, m_path);
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) {
        LogError(m_path, sql, sqlite3_errmsg(m_db));
        return SqlStatement(nullptr, m_path);
    }
    m_statements.emplace(sql, stmt);
    return SqlStatement(stmt, m_path);
}

bool SqliteDb::Exec(const char* sql)
{
    if (!m_db)
        return false;
    char* message = nullptr;
    const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &message);
    if (rc != SQLITE_OK) {
        LogError(m_path, sql, message ? message : sqlite3_errstr(rc));
        sqlite3_free(message);
        return false;
    }
    return true;
}

void SqliteDb::Rollback()
{
    // Autocommit is off only inside a transaction, so this does nothing when none was begun or
    // SQLite has already rolled it back.
    if (m_db && !sqlite3_get_autocommit(m_db))
        Exec("ROLLBACK");
}

bool SqliteDb::Checkpoint()
{
    return m_db && sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr) == SQLITE_OK;
}

std::int64_t SqliteDb::LastInsertId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

int SqliteDb::Changes() const
{
    // Counts the rows of the latest INSERT, UPDATE or DELETE, so read it before running another.
    return m_db ? sqlite3_changes(m_db) : 0;
}

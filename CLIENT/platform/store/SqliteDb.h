#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

// One statement of an SqliteDb, bound and stepped by its user; reset and unbound when it goes out of scope
// so that the cached statement is ready for the next use.
class SqlStatement {
public:
    SqlStatement(sqlite3_stmt* stmt, const std::string& path);
    ~SqlStatement();
    SqlStatement(const SqlStatement&) = delete;
    SqlStatement& operator=(const SqlStatement&) = delete;

    bool valid() const { return m_stmt != nullptr; }

    SqlStatement& Bind(int index, std::int64_t value);
    SqlStatement& BindText(int index, std::string_view text);
    SqlStatement& BindBlob(int index, std::string_view bytes);

    // True while a row is produced; false at the end or on an error (see failed()).
    bool Step();
    // Runs a statement that produces no row; true when it completed.
    bool Run();
    bool failed() const { return m_failed; }

    std::int64_t Int(int column) const;
    std::string_view Blob(int column) const;

private:
    void Report(int rc);

    sqlite3_stmt* m_stmt;
    const std::string& m_path;
    bool m_failed = false;
};

// An open SQLite database file in WAL mode with its prepared statements kept for reuse.
class SqliteDb {
public:
    SqliteDb() = default;
    ~SqliteDb();
    SqliteDb(const SqliteDb&) = delete;
    SqliteDb& operator=(const SqliteDb&) = delete;

    // Opens (creating when missing) the file and applies the schema; false when the file cannot be used.
    bool Open(const std::string& path, const char* schema);
    void Close();
    bool isOpen() const { return m_db != nullptr; }

    SqlStatement Prepare(const char* sql);
    bool Exec(const char* sql);
    // Kept prepared like every other statement: a record is added in one of these each.
    bool Begin() { return Prepare("BEGIN IMMEDIATE").Run(); }
    bool Commit() { return Prepare("COMMIT").Run(); }
    void Rollback();
    // Copies the write-ahead log into the database file.
    bool Checkpoint();
    std::int64_t LastInsertId() const;
    int Changes() const;

private:
    sqlite3* m_db = nullptr;
    std::string m_path;
    std::map<std::string, sqlite3_stmt*, std::less<>> m_statements;
};

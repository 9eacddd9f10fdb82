#pragma once

// One SQLite database in WAL mode. Writes join one transaction that stays open for the rest of
// the loop's turn; commit() ends it before anything of that turn reaches a client, so a client
// never hears of what a crash could still take back. A database that cannot be written ends the
// daemon: going on would tell clients what was not kept. A program that can refuse the one
// request instead (the account service) sets a failure handler.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

class Database;

// A prepared statement, reset when it goes out of use.
class Statement {
public:
    Statement(Database &db, sqlite3_stmt *stmt) : m_db(db), m_stmt(stmt) {}
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(int index, int64_t value);
    Statement &bindReal(int index, double value);
    Statement &bind(int index, std::string_view text);
    Statement &bind(int index, const std::string &text) { return bind(index, std::string_view(text)); }
    Statement &bind(int index, const char *text) { return bind(index, std::string_view(text)); }
    Statement &bind(int index, const std::optional<std::string> &text);
    Statement &bindNull(int index);
    // Steps once: true while there is a row.
    bool step();
    // Steps to the end (for writes).
    void run();
    int64_t integer(int column) const;
    double real(int column) const;
    std::string text(int column) const;
    std::string_view textView(int column) const;
    bool isNull(int column) const;

private:
    Database &m_db;
    sqlite3_stmt *m_stmt;
};

class Database {
public:
    // Opens (creating when missing) the database file with mode 0600; nothing on failure, with
    // the reason in `error`.
    static std::unique_ptr<Database> open(const std::string &path, std::string *error);
    ~Database();

    // A cached statement for `sql` (a literal that lives as long as the database).
    Statement prepare(const char *sql);
    // Runs statements that return no rows.
    void exec(const char *sql);
    // Joins the open write transaction, or begins one.
    void write();
    // Ends the open write transaction; ends the daemon when that fails.
    void commit();
    // Drops the open write transaction's writes.
    void rollback();
    // What a failed statement or commit does instead of ending the program: the open
    // transaction is rolled back, then `failed` runs with SQLite's reason and throws to unwind
    // the work that failed. The program still ends should it return.
    void setFailureHandler(std::function<void(const std::string &reason)> failed) { m_failed = std::move(failed); }
    bool inTransaction() const { return m_inTransaction; }
    int64_t changes() const;
    [[noreturn]] void fail(const char *what);
    // SQLite's busy handler of every connection here (another one, such as a checkpointer's, may
    // take it too): waits for a lock another connection holds in short sleeps, for 5 seconds at
    // most. SQLite's own busy timeout sleeps up to 100 ms at a time, and so keeps its caller (a
    // loop serving requests) waiting long after the lock is free.
    static int waitForLock(void *, int tries);

private:
    friend class Statement;
    explicit Database(sqlite3 *handle) : m_handle(handle) {}

    sqlite3 *m_handle;
    bool m_inTransaction = false;
    std::unordered_map<const char *, sqlite3_stmt *> m_cache;
    std::function<void(const std::string &)> m_failed;
};

#include "common/Database.h"

#include "common/Log.h"

#include <chrono>
#include <cstdlib>
#include <exception>
#include <thread>

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

Statement::~Statement()
{
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

Statement &Statement::bind(int index, int64_t value)
{
    sqlite3_bind_int64(m_stmt, index, value);
    return *this;
}

Statement &Statement::bindReal(int index, double value)
{
    sqlite3_bind_double(m_stmt, index, value);
    return *this;
}

Statement &Statement::bind(int index, std::string_view text)
{
    sqlite3_bind_text64(m_stmt, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
}

Statement &Statement::bind(int index, const std::optional<std::string> &text)
{
    return text ? bind(index, std::string_view(*text)) : bindNull(index);
}

Statement &Statement::bindNull(int index)
{
    sqlite3_bind_null(m_stmt, index);
    return *this;
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_db.fail(sqlite3_sql(m_stmt));
}

void Statement::run()
{
    while (step()) {
    }
}

int64_t Statement::integer(int column) const
{
    return sqlite3_column_int64(m_stmt, column);
}

double Statement::real(int column) const
{
    return sqlite3_column_double(m_stmt, column);
}

std::string Statement::text(int column) const
{
    return std::string(textView(column));
}

std::string_view Statement::textView(int column) const
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return bytes ? std::string_view(bytes, size_t(sqlite3_column_bytes(m_stmt, column))) : std::string_view();
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

std::unique_ptr<Database> Database::open(const std::string &path, std::string *error)
{
    // The file is made private before SQLite first writes it; its journal files follow its mode.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = "cannot open " + path;
        return nullptr;
    }
    ::close(fd);
    sqlite3 *handle = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                   nullptr);
    if (rc != SQLITE_OK) {
        *error = handle ? sqlite3_errmsg(handle) : "out of memory";
        sqlite3_close(handle);
        return nullptr;
    }
    std::unique_ptr<Database> db(new Database(handle));
    sqlite3_busy_handler(handle, &Database::waitForLock, nullptr);
    char *message = nullptr;
    // WAL: readers never wait for the writer, and a commit is one append to the log. NORMAL
    // syncs at checkpoints: a killed daemon loses nothing it committed (the log is in the
    // kernel's hands); only a power cut may take back the last commits.
    if (sqlite3_exec(handle,
                     "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=ON;"
                     "PRAGMA cache_size=-4096;",
                     nullptr, nullptr, &message)
        != SQLITE_OK) {
        *error = message ? message : "cannot set up the database";
        sqlite3_free(message);
        return nullptr;
    }
    return db;
}

Database::~Database()
{
    if (m_inTransaction) {
        try {
            commit();
        } catch (const std::exception &e) {
            // Only with a failure handler: its writes were never acknowledged.
            VLOG_ERROR("the last writes were not kept: %s", e.what());
        }
    }
    for (auto &[sql, stmt] : m_cache)
        sqlite3_finalize(stmt);
    sqlite3_close(m_handle);
}

Statement Database::prepare(const char *sql)
{
    auto found = m_cache.find(sql);
    if (found == m_cache.end()) {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v3(m_handle, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
            fail(sql);
        found = m_cache.emplace(sql, stmt).first;
    }
    return Statement(*this, found->second);
}

int Database::waitForLock(void *, int tries)
{
    constexpr int shortTries = 100; // of 0.1 ms: the first 10 ms
    constexpr int longTries = 4990; // of 1 ms
    if (tries < shortTries)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    else if (tries < shortTries + longTries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    else
        return 0;
    return 1;
}

void Database::exec(const char *sql)
{
    char *message = nullptr;
    if (sqlite3_exec(m_handle, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        VLOG_ERROR("%s", message ? message : "a statement failed");
        sqlite3_free(message);
        fail(sql);
    }
}

void Database::write()
{
    if (m_inTransaction)
        return;
    exec("BEGIN IMMEDIATE");
    m_inTransaction = true;
}

void Database::commit()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    exec("COMMIT");
}

void Database::rollback()
{
    if (!m_inTransaction)
        return;
    m_inTransaction = false;
    // SQLite may have rolled back the transaction itself (a full disk does).
    if (!sqlite3_get_autocommit(m_handle))
        sqlite3_exec(m_handle, "ROLLBACK", nullptr, nullptr, nullptr);
}

int64_t Database::changes() const
{
    return sqlite3_changes64(m_handle);
}

void Database::fail(const char *what)
{
    if (m_failed) {
        const std::string reason = sqlite3_errmsg(m_handle);
        m_inTransaction = true; // whatever SQLite kept of it goes
        rollback();
        m_failed(reason);
    }
    VLOG_ERROR("the chat store failed (%s) at: %.200s", sqlite3_errmsg(m_handle), what);
    // Nothing of this turn has reached a client; ending here keeps it that way.
    std::_Exit(70);
}

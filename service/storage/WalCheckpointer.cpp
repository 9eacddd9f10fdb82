#include "service/storage/WalCheckpointer.h"

#include "common/Database.h"
#include "common/Log.h"

#include <sqlite3.h>

#include <chrono>

#include <sys/stat.h>

namespace svc {

namespace {

int64_t fileSize(const std::string &path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? int64_t(st.st_size) : 0;
}

} // namespace

std::unique_ptr<WalCheckpointer> WalCheckpointer::start(const std::string &path)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    // Waits for the loop's commit when making the log start over, and then for its reads, in
    // short sleeps: meanwhile it holds the loop's next write back.
    sqlite3_busy_handler(db, &Database::waitForLock, nullptr);
    // A connection learns that the file keeps a log when it first reads it.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return std::unique_ptr<WalCheckpointer>(new WalCheckpointer(db, path + "-wal"));
}

WalCheckpointer::WalCheckpointer(sqlite3 *db, std::string wal) : m_db(db), m_wal(std::move(wal))
{
    m_thread = std::thread([this] { run(); });
}

WalCheckpointer::~WalCheckpointer()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_one();
    m_thread.join();
    sqlite3_close(m_db);
}

void WalCheckpointer::run()
{
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stop; })) {
        const int64_t size = fileSize(m_wal);
        if (size < checkpointBytes)
            continue;
        lock.unlock();
        // The log file keeps its size when it starts over: what counts is how much of it is in use.
        int logged = 0, copied = 0;
        int rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
        if (rc == SQLITE_OK && logged >= 0 && int64_t(logged) * 4096 >= restartBytes) {
            // The start-over holds writers back while it copies and syncs what the log gained
            // since the last checkpoint: checkpoints that hold nobody back come first, each
            // taking what was written while the one before ran, until little is left.
            for (int pass = 0, before = copied; pass < mostCatchUps && rc == SQLITE_OK; ++pass) {
                rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
                if (copied - before < fewFrames)
                    break;
                before = copied;
            }
            if (rc == SQLITE_OK)
                rc = sqlite3_wal_checkpoint_v2(m_db, nullptr, SQLITE_CHECKPOINT_RESTART, &logged, &copied);
        }
        // Said once while it keeps failing (a full disk fails it every time it is tried).
        const bool failed = rc != SQLITE_OK && rc != SQLITE_BUSY;
        if (failed && !m_failing)
            VLOG_WARN("checkpointing the account database failed: %s", sqlite3_errmsg(m_db));
        else if (!failed && m_failing && rc == SQLITE_OK)
            VLOG_INFO("checkpointing the account database works again");
        m_failing = failed || (m_failing && rc == SQLITE_BUSY);
        lock.lock();
    }
}

} // namespace svc

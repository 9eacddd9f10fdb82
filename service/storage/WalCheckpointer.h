#pragma once

// Copies a SQLite file's write-ahead log back into the file on a thread of its own, so that the
// loop that commits never waits for a checkpoint's writes and syncs. The loop's connection turns
// its own checkpoints off; this one checkpoints without blocking it while the log is of a normal
// size, and makes the log start over (briefly holding writers back) when it has grown large
// because writes never paused.

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace svc {

class WalCheckpointer {
public:
    // Nothing when the file cannot be opened (the loop's connection then checkpoints as usual).
    static std::unique_ptr<WalCheckpointer> start(const std::string &path);
    ~WalCheckpointer();

    // A log at least this long is checkpointed; one this long after that makes writers wait.
    static constexpr int64_t checkpointBytes = 4 * 1024 * 1024;
    static constexpr int64_t restartBytes = 32 * 1024 * 1024;
    // Before a start-over, checkpoints follow each other (this many at most) until one finds
    // fewer frames than this to copy.
    static constexpr int mostCatchUps = 6;
    static constexpr int fewFrames = 32;

private:
    WalCheckpointer(sqlite3 *db, std::string wal);
    void run();

    sqlite3 *m_db;
    const std::string m_wal;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    bool m_failing = false; // the last checkpoints failed (said once)
    std::thread m_thread;
};

} // namespace svc

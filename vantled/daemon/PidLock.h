#pragma once

// One daemon per data folder: vantled.pid holds the running daemon's process id and stays locked
// (flock) while it runs, so a second daemon finds it taken, and a file left by a daemon that died
// is free again.

#include <optional>
#include <string>

class PidLock {
public:
    // Takes the lock and writes this process's id; false when another process holds it.
    bool acquire(const std::string &path, std::string *error);
    ~PidLock();
    // Writes this process's id again (after a fork).
    void rewrite();

    // The process id in the file while a process holds its lock; none when no daemon runs.
    static std::optional<long> holder(const std::string &path);
    // Whether a process holds the lock, whatever the file says: a daemon on its way out empties
    // the file before it lets go of the lock, and one starting takes the lock before it writes.
    static bool held(const std::string &path);

private:
    int m_fd = -1;
    std::string m_path;
};

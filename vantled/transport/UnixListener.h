#pragma once

// The daemon's listening Unix socket. Its folder must be a real folder (not a symbolic link)
// owned by this account that no one else may write to; the socket itself is made readable and
// writable by its owner only. A socket left by a daemon that died is replaced; a socket some live
// daemon answers on is not. When the process may open no more files, clients that come are turned
// away at once (a descriptor kept spare for it takes each in turn) and that is logged once, so a
// crowd neither spins the loop nor fills the log.

#include "vantled/transport/EventLoop.h"

#include <functional>
#include <memory>
#include <string>

class UnixListener {
public:
    enum class Problem { none, folder, inUse, notASocket, other };

    // Listens on `path`; on failure nothing, with `problem` and a sentence in `error`.
    static std::unique_ptr<UnixListener> open(EventLoop &loop, const std::string &path, std::function<void(int fd)> accepted,
                                              Problem *problem, std::string *error);
    ~UnixListener();

    const std::string &path() const { return m_path; }
    // Removes the socket file (when it is still ours) and stops listening.
    void close();

    // Whether the folder may hold the daemon's socket; the reason in `error` when not.
    static bool folderIsSafe(const std::string &folder, std::string *error);

private:
    UnixListener(std::string path, int fd);
    void acceptAll();
    // Takes one waiting client with the spare descriptor and closes it; whether there was one.
    bool turnAway();

    std::string m_path;
    int m_fd;
    unsigned long m_inode = 0;
    std::unique_ptr<FdWatch> m_watch;
    std::function<void(int)> m_accepted;
    int m_spare = -1;           // kept open to take and close one client when no file is left
    bool m_turningAway = false; // said in the log until a client is taken again
};

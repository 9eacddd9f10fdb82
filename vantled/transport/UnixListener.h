#pragma once

// The daemon's listening Unix socket. Its folder must be a real folder (not a symbolic link)
// owned by this account that no one else may write to; the socket itself is made readable and
// writable by its owner only. A socket left by a daemon that died is replaced; a socket some live
// daemon answers on is not.

#include "transport/EventLoop.h"

#include <functional>
#include <memory>
#include <string>

class UnixListener {
public:
    enum class Problem { none, folder, inUse, notASocket, other };

    // Listens on `path`; on failure nothing, with `problem` and a sentence in `error`.
    static std::unique_ptr<UnixListener> open(EventLoop &loop, const std::string &path,
                                              std::function<void(int fd)> accepted, Problem *problem,
                                              std::string *error);
    ~UnixListener();

    const std::string &path() const { return m_path; }
    // Removes the socket file (when it is still ours) and stops listening.
    void close();

    // Whether the folder may hold the daemon's socket; the reason in `error` when not.
    static bool folderIsSafe(const std::string &folder, std::string *error);

private:
    UnixListener(std::string path, int fd) : m_path(std::move(path)), m_fd(fd) {}
    void acceptAll();

    std::string m_path;
    int m_fd;
    unsigned long m_inode = 0;
    std::unique_ptr<FdWatch> m_watch;
    std::function<void(int)> m_accepted;
};

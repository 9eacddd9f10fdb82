/*
 * Opens a Unix stream socket at a path and hands each accepted client to a callback from the event
 * loop. open() checks the folder, then whatever already lies at the path, and only then binds, so
 * nothing is removed before the checks pass. On a failure, open() gives back what it had taken and
 * says why through problem and error. Once listening, the object holds the descriptor, the watch
 * and the inode of its socket file, which close() compares before it removes the path.
 */
#include "vantled/transport/UnixListener.h"

#include "common/Files.h"
#include "common/Log.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool fillAddress(const std::string &path, sockaddr_un *address)
{
    // The path must leave room for a final zero byte: where sun_path holds 108 bytes, 107
    // characters fit and 108 are refused.
    if (path.empty() || path.size() >= sizeof address->sun_path)
        return false;
    std::memset(address, 0, sizeof *address);
    address->sun_family = AF_UNIX;
    std::memcpy(address->sun_path, path.c_str(), path.size());
    return true;
}

// Whether a live daemon answers on the socket.
bool answers(const sockaddr_un &address)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    // Connecting to a socket file that no process listens on is refused, which tells a leftover
    // from a live daemon. A live one sees a client that leaves at once.
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

bool UnixListener::folderIsSafe(const std::string &folder, std::string *error)
{
    // lstat does not follow a link, which stat would; the symbolic link test below depends on
    // that.
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        *error = "The socket's folder " + folder + " cannot be read: " + systemError(errno) + ".";
        return false;
    }
    if (S_ISLNK(info.st_mode)) {
        *error = "The socket's folder " + folder + " is a symbolic link; vantled only listens in a real folder.";
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = "The socket's folder " + folder + " is not a folder.";
        return false;
    }
    if (info.st_uid != ::geteuid()) {
        *error = "The socket's folder " + folder + " belongs to another account; vantled only listens in a folder of its own.";
        return false;
    }
    // Only write permission counts: 0755 passes, 0770 does not. Whoever can write to the folder
    // could remove the socket and put another in its place.
    if (info.st_mode & (S_IWGRP | S_IWOTH)) {
        *error = "Other accounts may write to the socket's folder " + folder + "; make it private (chmod 700).";
        return false;
    }
    return true;
}

std::unique_ptr<UnixListener> UnixListener::open(EventLoop &loop, const std::string &path, std::function<void(int)> accepted,
                                                 Problem *problem, std::string *error)
{
    *problem = Problem::other;
    sockaddr_un address{};
    if (!fillAddress(path, &address)) {
        *error = "The socket path " + path + " is empty or too long.";
        return nullptr;
    }
    if (!folderIsSafe(parentFolder(path), error)) {
        *problem = Problem::folder;
        return nullptr;
    }
    struct stat existing {};
    // When nothing is at the path this fails and the whole step is skipped. Otherwise only a
    // socket that nobody answers on is removed.
    if (::lstat(path.c_str(), &existing) == 0) {
        if (!S_ISSOCK(existing.st_mode)) {
            *problem = Problem::notASocket;
            *error = path + " is there and is not a socket; vantled leaves it alone.";
            return nullptr;
        }
        if (answers(address)) {
            *problem = Problem::inUse;
            *error = "Another vantled is already listening on " + path + ".";
            return nullptr;
        }
        // Left by a daemon that died: nobody answers on it.
        ::unlink(path.c_str());
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        *error = "No socket: " + systemError(errno) + ".";
        return nullptr;
    }
    // Only this account may connect: the socket is made 0600 from the start.
    const mode_t previous = ::umask(0177);
    // bind creates the socket file with its mode cut by the umask: 0777 without 0177 leaves 0600.
    // The umask belongs to the whole process, so it is put back right after.
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address);
    // Kept now, because the close below may change errno.
    const int bindError = errno;
    ::umask(previous);
    if (bound != 0) {
        ::close(fd);
        // The path was free a moment ago, so another process took it in between. The file there is
        // not ours and is not unlinked.
        if (bindError == EADDRINUSE) {
            *problem = Problem::inUse;
            *error = "Another vantled is already listening on " + path + ".";
        } else {
            *error = "Cannot listen on " + path + ": " + systemError(bindError) + ".";
        }
        return nullptr;
    }
    // From bind on the socket file exists, so a failure here has to remove it as well as close the
    // descriptor.
    if (::listen(fd, 128) != 0) {
        *error = "Cannot listen on " + path + ": " + systemError(errno) + ".";
        ::close(fd);
        ::unlink(path.c_str());
        return nullptr;
    }
    std::unique_ptr<UnixListener> listener(new UnixListener(path, fd));
    // The inode noted here lets close() recognise this file later.
    struct stat made {};
    if (::lstat(path.c_str(), &made) == 0)
        listener->m_inode = made.st_ino;
    listener->m_accepted = std::move(accepted);
    // The pointer stays good when the unique_ptr is returned, since the object itself does not
    // move. The watch is a member that close() resets, so the handler does not outlive the
    // listener.
    UnixListener *self = listener.get();
    listener->m_watch = loop.watch(fd, EPOLLIN, [self](uint32_t) { self->acceptAll(); });
    *problem = Problem::none;
    return listener;
}

UnixListener::UnixListener(std::string path, int fd) : m_path(std::move(path)), m_fd(fd)
{
    m_spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

UnixListener::~UnixListener()
{
    close();
    if (m_spare >= 0)
        ::close(m_spare);
}

void UnixListener::close()
{
    if (m_fd < 0)
        return;
    // The watch goes first, while the descriptor number still names this socket in the epoll set.
    m_watch.reset();
    ::close(m_fd);
    // Makes a second call return early, as when the destructor follows an explicit close().
    m_fd = -1;
    // Another daemon may have taken the path meanwhile: remove only our own socket.
    struct stat info {};
    if (::lstat(m_path.c_str(), &info) == 0 && info.st_ino == m_inode)
        ::unlink(m_path.c_str());
}

// Takes clients until the non-blocking accept reports that none wait, so one wake-up serves a
// whole burst.
void UnixListener::acceptAll()
{
    for (;;) {
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            if (errno == EINTR)
                continue;
            // EMFILE is this process's limit, ENFILE the whole system's. The flag set here holds
            // the warning back until an accept succeeds again.
            if (errno == EMFILE || errno == ENFILE) {
                if (!m_turningAway)
                    VLOG_WARN("no file can be opened for another client (%s); clients are turned away until some leave",
                              systemError(errno).c_str());
                m_turningAway = true;
                // Without a spare there is nothing to take them with: they wait in the backlog.
                if (m_spare < 0 || !turnAway())
                    return;
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                VLOG_WARN("accept failed: %s", systemError(errno).c_str());
            return;
        }
        if (m_turningAway) {
            VLOG_INFO("clients are taken again");
            m_turningAway = false;
        }
        // The descriptor arrives non-blocking and close-on-exec. The listener does not close it
        // afterwards, so that falls to the callback.
        m_accepted(client);
    }
}

bool UnixListener::turnAway()
{
    ::close(m_spare);
    // Closing the spare has just freed one descriptor for this accept. The client sees its
    // connection open and end at once instead of hanging in the backlog.
    const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (client >= 0)
        ::close(client);
    m_spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // False when nobody waited or the freed place was already gone, which ends the loop in
    // acceptAll().
    return client >= 0;
}

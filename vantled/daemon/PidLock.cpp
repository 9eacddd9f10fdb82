/*
 * Takes an flock on the pid file as the sign that a daemon lives; the id inside only says which
 * process it is. The object keeps its descriptor open as long as it lives, since closing it gives
 * the lock up, while holder() and held() probe through descriptors of their own.
 */
#include "vantled/daemon/PidLock.h"

#include "common/Files.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

bool PidLock::acquire(const std::string &path, std::string *error)
{
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        *error = "Cannot open " + path + ": " + systemError(errno) + ".";
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        const auto pid = holder(path);
        *error = pid ? "vantled is already running (process " + std::to_string(*pid) + ")." : "vantled is already running.";
        return false;
    }
    m_fd = fd;
    m_path = path;
    rewrite();
    return true;
}

void PidLock::rewrite()
{
    if (m_fd < 0)
        return;
    const std::string text = std::to_string(::getpid()) + "\n";
    if (::ftruncate(m_fd, 0) == 0)
        (void)!::pwrite(m_fd, text.data(), text.size(), 0);
}

PidLock::~PidLock()
{
    if (m_fd < 0)
        return;
    // The file stays: removing it could race with a daemon that just took it.
    (void)!::ftruncate(m_fd, 0);
    ::close(m_fd);
}

bool PidLock::held(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    // A shared lock is refused with EWOULDBLOCK while another open file holds the exclusive one;
    // other errors don't count as taken. Closing fd drops a lock the probe itself got.
    const bool taken = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return taken;
}

std::optional<long> PidLock::holder(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (!held)
        ::flock(fd, LOCK_UN);
    char text[32] = {};
    const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
    ::close(fd);
    // An emptied file reads as 0 bytes, so a daemon that has the lock but no id written gives
    // none.
    if (!held || n <= 0)
        return std::nullopt;
    const long pid = std::strtol(text, nullptr, 10);
    return pid > 0 ? std::optional<long>(pid) : std::nullopt;
}

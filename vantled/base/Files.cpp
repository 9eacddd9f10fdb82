/*
 * Reads whole files, replaces files in one step and makes folders with their parents, on plain
 * POSIX calls. Failures come back as nullopt or false, and writeFileAtomically also fills `error`
 * when the caller gives one.
 */
#include "base/Files.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

std::string systemError(int error)
{
    return std::strerror(error);
}

std::optional<std::string> readFile(const std::string &path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string out;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // A signal that interrupts the read is no failure; the same read is tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        out.append(buffer, size_t(got));
    }
    ::close(fd);
    return out;
}

bool writeFileAtomically(const std::string &path, std::string_view bytes, unsigned mode, std::string *error)
{
    // The temporary file lies beside the target, because rename replaces a file in one step only
    // within one file system.
    const std::string temporary = path + ".new";
    ::unlink(temporary.c_str());
    // O_EXCL insists on a file made here; the unlink before it clears one left by a run that
    // stopped midway.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) {
        if (error)
            *error = systemError(errno);
        return false;
    }
    // The mode given, whatever the umask left of it.
    ::fchmod(fd, mode);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            if (error)
                *error = systemError(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return false;
        }
        // write may take fewer bytes than it was given, so the loop goes on from where it stopped.
        written += size_t(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        if (error)
            *error = systemError(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    // Until this step `path` is untouched, so an earlier failure leaves the old contents in place,
    // and a reader sees either the old file or the new one.
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        if (error)
            *error = systemError(errno);
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool makeFolder(const std::string &path, unsigned mode)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    const std::string parent = parentFolder(path);
    // Makes the missing parents first: with only /a there, /a/b/c makes /a/b and then /a/b/c. The
    // climb ends at "/" or ".", which exist.
    if (!parent.empty() && parent != path && !makeFolder(parent, mode))
        return false;
    // EEXIST counts as success, for a folder another process made since the stat above.
    return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

// "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string parentFolder(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

/*
 * Reads whole files into memory, and replaces a file by way of a temporary one in the same folder,
 * so that the new bytes take over the name in a single rename. writeFileAtomically() opens the
 * parent folder and passes its descriptor to writeFileAtomicallyAt(), which creates, renames and
 * removes relative to it. Failures come back as an empty optional or false; the two writers also
 * put the system's reason in `error` unless that is null.
 */
#include "common/Files.h"

#include "common/Random.h"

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
        // A signal may interrupt the call before any byte arrives; that is no failure, so it is
        // tried again.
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
    const std::string folder = parentFolder(path);
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0) {
        if (error)
            *error = systemError(errno);
        return false;
    }
    const size_t slash = path.find_last_of('/');
    const bool written = writeFileAtomicallyAt(folderFd, slash == std::string::npos ? path : path.substr(slash + 1), bytes, mode,
                                               error);
    ::close(folderFd);
    return written;
}

bool writeFileAtomicallyAt(int folderFd, const std::string &name, std::string_view bytes, unsigned mode, std::string *error)
{
    const auto failed = [error](int code) {
        if (error)
            *error = systemError(code);
        return false;
    };
    // A name of our own that no file of the folder has: never "<name>.new", which may be the
    // person's, and short whatever the length of `name`.
    std::string temporary;
    int fd = -1;
    for (int tries = 0; fd < 0 && tries < 8; ++tries) {
        temporary = ".vantled-" + randomHex(8) + ".tmp";
        // O_EXCL fails on a name that exists, so no other file is written over; a clash draws a
        // new name, eight tries in all.
        fd = ::openat(folderFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd < 0 && errno != EEXIST)
            return failed(errno);
    }
    if (fd < 0)
        return failed(EEXIST);
    // The caller reads errno into `code` before this runs, so close() and unlinkat() can't change
    // the reason reported.
    const auto discard = [&](int code) {
        ::close(fd);
        ::unlinkat(folderFd, temporary.c_str(), 0);
        return failed(code);
    };
    // The mode given, whatever the umask left of it.
    ::fchmod(fd, mode);
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return discard(errno);
        // write() may take fewer bytes than it was given; the next turn goes on from there.
        written += size_t(n);
    }
    // Flushed before the rename, or a crash could leave `name` on a file whose bytes never reached
    // the disk.
    if (::fsync(fd) != 0)
        return discard(errno);
    if (::close(fd) != 0) {
        const int code = errno;
        ::unlinkat(folderFd, temporary.c_str(), 0);
        return failed(code);
    }
    if (::renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0) {
        const int code = errno;
        ::unlinkat(folderFd, temporary.c_str(), 0);
        return failed(code);
    }
    return true;
}

bool makeFolder(const std::string &path, unsigned mode)
{
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode);
    // Parents come first: /a/b/c asks for /a/b, which asks for /a, until a folder that exists ends
    // the recursion.
    const std::string parent = parentFolder(path);
    if (!parent.empty() && parent != path && !makeFolder(parent, mode))
        return false;
    return ::mkdir(path.c_str(), mode) == 0 || errno == EEXIST;
}

std::string parentFolder(const std::string &path)
{
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

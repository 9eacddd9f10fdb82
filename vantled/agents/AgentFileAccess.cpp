/*
 * Serves file reads and writes confined to a chat's folder. A request's path is first made
 * relative to the folder by text alone, then opened beneath a descriptor of the folder, and the
 * opened descriptor is checked against the hidden folders. The later steps work on descriptors,
 * not on the path, so renaming or relinking something in between cannot change which file was
 * checked. Writes open and check the parent folder instead, since the file itself may not exist
 * yet. Refusals come back as an Outcome with a code and a message.
 */
#include "vantled/agents/AgentFileAccess.h"

#include "common/Files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace agent_files {

namespace {

Outcome filesRefused(int code, std::string message)
{
    Outcome o;
    o.code = code;
    o.message = std::move(message);
    return o;
}

// A descriptor closed when it goes.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // A copy would close the same number twice, and by then it could belong to another open file.
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
};

// Resolves links and dots on the disk, so it gives none for a path that doesn't exist.
std::optional<std::string> filesRealPath(const std::string &path)
{
    char buffer[PATH_MAX];
    if (!::realpath(path.c_str(), buffer))
        return std::nullopt;
    return std::string(buffer);
}

// Compares text only, and both paths must be in the same form. The check for a slash after the
// prefix keeps "/w/chat2" from counting as inside "/w/chat".
bool filesInside(const std::string &path, const std::string &folder)
{
    if (folder == "/")
        return true;
    return path == folder
        || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/');
}

// `path` relative to `folder` when it lies in it lexically ("" for the folder itself).
std::optional<std::string> filesRelative(const std::string &path, std::string folder)
{
    // A trailing slash would make the comparison look for a second slash after it; "/" itself is
    // kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (!filesInside(path, folder))
        return std::nullopt;
    // With the folder "/w/chat", "/w/chat/a/b" gives "a/b". For the folder itself the start would
    // be one past the end, where substr throws, so it is capped and gives "".
    std::string rest = folder == "/" ? path.substr(1) : path.substr(std::min(path.size(), folder.size() + 1));
    return rest;
}

// Opens `relative` beneath the folder `root` without any step of the walk leaving it: openat2
// with RESOLVE_BENEATH where the kernel has it; on older kernels a walk a name at a time that
// follows no link at all.
int openBeneath(int root, const std::string &relative, int flags, mode_t mode = 0)
{
    const std::string path = relative.empty() ? "." : relative;
    open_how how{};
    how.flags = uint64_t(flags | O_CLOEXEC);
    how.mode = mode;
    // Links that stay beneath the root are followed here; a step that would leave it fails with
    // EXDEV. Magic links, such as those in /proc/PID/fd, are refused as they jump straight to an
    // object without walking a path.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    const long fd = ::syscall(SYS_openat2, root, path.c_str(), &how, sizeof how);
    // A kernel without openat2, or a filter that refuses it, gets the walk (which is stricter).
    if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
        return int(fd);
    // A duplicate is walked, because each step closes the descriptor it leaves and the root
    // belongs to the caller.
    int current = ::dup(root);
    size_t start = 0;
    while (current >= 0) {
        const size_t slash = path.find('/', start);
        const std::string name = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const bool last = slash == std::string::npos;
        // Refused even where it would stay inside, as in "a/../b", because this walk doesn't track
        // how deep it is.
        if (name == "..") {
            ::close(current);
            errno = EXDEV;
            return -1;
        }
        if (last) {
            const int opened = ::openat(current, name.empty() ? "." : name.c_str(), flags | O_CLOEXEC | O_NOFOLLOW, mode);
            // close may change errno, and the callers read it to tell a missing file from a
            // refused one.
            const int code = errno;
            ::close(current);
            errno = code;
            return opened;
        }
        if (!name.empty() && name != ".") {
            // O_PATH needs no read permission on the folders passed through. A failure leaves -1
            // in `current`, which ends the loop with errno still telling why.
            const int next = ::openat(current, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            const int code = errno;
            ::close(current);
            errno = code;
            current = next;
        }
        start = slash + 1;
    }
    return -1;
}

// Where an open descriptor really is, from the kernel's own record of it.
std::optional<std::string> openedPath(int fd)
{
    char buffer[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    if (n <= 0)
        return std::nullopt;
    // readlink adds no terminating zero, so the length must come from its result.
    return std::string(buffer, size_t(n));
}

// Whether what is open lies in a hidden folder (or where it is cannot be told).
bool filesHidden(const Scope &scope, int fd, const std::string &name = {})
{
    auto path = openedPath(fd);
    // Objects without a path, such as pipes, give a text like "pipe:[123]" and count as hidden.
    if (!path || (*path)[0] != '/')
        return true;
    // For a write the descriptor is the parent folder, and the name is added so that a hidden
    // entry directly in it is noticed too.
    if (!name.empty())
        *path = (*path == "/" ? "" : *path) + "/" + name;
    for (const std::string &hidden : scope.hidden) {
        if (hidden.empty())
            continue;
        if (filesInside(*path, hidden))
            return true;
        // The kernel reports the path with links resolved, so a hidden folder configured through a
        // link matches only in its resolved form.
        if (const auto real = filesRealPath(hidden); real && filesInside(*path, *real))
            return true;
    }
    return false;
}

// The path the agent asked for relative to the chat's folder; none when it lies elsewhere.
std::optional<std::string> filesRelativeOf(const Scope &scope, const std::string &path)
{
    if (path.empty() || path[0] != '/')
        return std::nullopt;
    if (auto relative = filesRelative(path, scope.folder))
        return relative;
    // The agent may name the folder by its resolved path. If the folder "/home/u/p" is a link to
    // "/data/p", then "/data/p/x" fails the first comparison and gives "x" here.
    if (const auto root = filesRealPath(scope.folder))
        return filesRelative(path, *root);
    return std::nullopt;
}

} // namespace

Outcome readText(const Scope &scope, const json::Value &params)
{
    const auto outside = [] { return filesRefused(-32602, "The agent may read files in the chat's folder only."); };
    const auto relative = filesRelativeOf(scope, params["path"].asString());
    if (!relative)
        return outside();
    const Fd root(::open(scope.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0)
        return outside();
    // Not blocking: a pipe or device in the folder must not hold the daemon.
    const Fd file(openBeneath(root.fd, *relative, O_RDONLY | O_NOCTTY | O_NONBLOCK));
    // errno is still the one openBeneath left. A missing name is reported as such; other failures,
    // such as a link leading out, get the general refusal.
    if (file.fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? filesRefused(-32002, "No such file.") : outside();
    if (filesHidden(scope, file.fd))
        return outside();
    struct stat st {};
    // Checked on the open descriptor, so it is the very file that will be read.
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return filesRefused(-32002, "No such file.");
    if (size_t(st.st_size) > maxFileBytes)
        return filesRefused(-32602, "The file is too large to read.");
    std::string content;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return filesRefused(-32603, "The file cannot be read.");
        if (got == 0)
            break;
        content.append(buffer, size_t(got));
        // Checked again because the file may grow after fstat, and some files report a size of 0
        // yet have content.
        if (content.size() > maxFileBytes)
            return filesRefused(-32602, "The file is too large to read.");
    }
    const int64_t line = params["line"].asInt(0); // 1-based
    const int64_t limit = params["limit"].asInt(0);
    if (line > 1 || limit > 0) {
        size_t start = 0;
        for (int64_t n = 1; n < line && start < content.size(); ++n) {
            const size_t nl = content.find('\n', start);
            start = nl == std::string::npos ? content.size() : nl + 1;
        }
        size_t end = content.size();
        if (limit > 0) {
            end = start;
            for (int64_t n = 0; n < limit && end < content.size(); ++n) {
                const size_t nl = content.find('\n', end);
                end = nl == std::string::npos ? content.size() : nl + 1;
            }
        }
        content = content.substr(start, end - start);
    }
    Outcome o;
    o.ok = true;
    o.result = json::Value::object();
    o.result.set("content", std::move(content));
    return o;
}

Outcome readBytes(const Scope &scope, const std::string &path, size_t limit, std::string *bytes)
{
    const auto outside = [&path] {
        return filesRefused(-32602, "The file " + path + " is outside this chat's folder; only files in it may be sent.");
    };
    // A relative path is taken from the chat's folder. An empty one would then name the folder
    // itself, so it is refused below.
    const std::string absolute = !path.empty() && path[0] == '/' ? path : scope.folder + "/" + path;
    const auto relative = filesRelativeOf(scope, absolute);
    if (path.empty() || !relative)
        return outside();
    const Fd root(::open(scope.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0)
        return outside();
    const Fd file(openBeneath(root.fd, *relative, O_RDONLY | O_NOCTTY | O_NONBLOCK));
    if (file.fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? filesRefused(-32002, "There is no file " + path + " in this chat's folder.")
                                                   : outside();
    if (filesHidden(scope, file.fd))
        return outside();
    struct stat st {};
    if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode))
        return filesRefused(-32002, path + " is not a file.");
    const auto tooLarge = [&] {
        // The division drops fractions, so the message is exact only for limits of whole
        // megabytes.
        return filesRefused(-32602,
                            "The file " + path + " is larger than " + std::to_string(limit / (1024 * 1024))
                                + " MB, the most a file may be.");
    };
    if (uint64_t(st.st_size) > limit)
        return tooLarge();
    // Collected apart from `bytes`, which is left untouched when the read fails halfway.
    std::string content;
    content.reserve(size_t(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return filesRefused(-32603, "The file " + path + " cannot be read.");
        if (got == 0)
            break;
        // A file that grows while it is read is still bounded.
        if (content.size() + size_t(got) > limit)
            return tooLarge();
        content.append(buffer, size_t(got));
    }
    *bytes = std::move(content);
    Outcome o;
    o.ok = true;
    o.result = json::Value::object();
    return o;
}

Outcome writeText(const Scope &scope, const json::Value &params)
{
    if (!params["content"].isString())
        return filesRefused(-32602, "No content to write.");
    const auto outside = [] { return filesRefused(-32602, "The agent may write files in the chat's folder only."); };
    const auto relative = filesRelativeOf(scope, params["path"].asString());
    if (!relative)
        return outside();
    // "a/b.txt" splits into the folder "a" and the name "b.txt". A file directly in the chat's
    // folder has an empty folder part, which openBeneath opens as ".".
    const size_t slash = relative->find_last_of('/');
    const std::string name = slash == std::string::npos ? *relative : relative->substr(slash + 1);
    const std::string folder = slash == std::string::npos ? std::string() : relative->substr(0, slash);
    // These name a folder rather than an entry in one, and ".." would lead out of the parent that
    // is checked below.
    if (name.empty() || name == "." || name == "..")
        return outside();
    const std::string &content = params["content"].asString();
    if (content.size() > maxFileBytes)
        return filesRefused(-32602, "The content is too large to write.");
    const Fd root(::open(scope.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0)
        return outside();
    const Fd parent(openBeneath(root.fd, folder, O_RDONLY | O_DIRECTORY));
    if (parent.fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? filesRefused(-32002, "No such folder.") : outside();
    if (filesHidden(scope, parent.fd, name))
        return outside();
    struct stat st {};
    unsigned mode = scope.newFileMode;
    if (::fstatat(parent.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        // A link is not replaced by a file, nor followed to where it points.
        if (!S_ISREG(st.st_mode))
            return filesRefused(-32602, "That is not a file.");
        // An existing file keeps its permission bits, so a script stays executable after a
        // rewrite; newFileMode is for new files.
        mode = st.st_mode & 07777;
    }
    std::string error;
    // Takes the parent's descriptor and a bare name, so the target stays in the folder that was
    // checked.
    if (!writeFileAtomicallyAt(parent.fd, name, content, mode, &error))
        return filesRefused(-32603, "The file cannot be written: " + error);
    Outcome o;
    o.ok = true;
    o.result = json::Value::object();
    return o;
}

} // namespace agent_files

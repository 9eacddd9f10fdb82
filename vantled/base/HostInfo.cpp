/*
 * Gathers the host facts from uname, the environment and a trial run of bwrap. current fills a
 * HostInfo once; findBubblewrap can be called on it again later and remembers the path it last
 * tried, so a bwrap that worked is not run again while its path stays the same. The trial blocks
 * the caller until the child ends or about five seconds have passed.
 */
#include "vantled/base/HostInfo.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/utsname.h>
#include <sys/wait.h>
#include <unistd.h>

std::string findOnPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    // An unset PATH and an empty one both fall back to the usual system folders.
    std::string folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t colon = folders.find(':', start);
        const std::string folder = folders.substr(start, colon == std::string::npos ? std::string::npos : colon - start);
        // Empty entries, as in "/bin::/usr/bin", are passed over; a shell would take them as the
        // current folder.
        if (!folder.empty()) {
            const std::string candidate = folder + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string::npos)
            break;
        start = colon + 1;
    }
    return {};
}

namespace {

// Runs bubblewrap as the agents' sandbox does, around `true`; empty when that worked, else the
// last line it wrote on standard error.
std::string hostBubblewrapProblem(const std::string &bubblewrap)
{
    // Some systems keep `true` in /usr/bin alone, and a wrong path would look like a sandbox that
    // failed.
    const char *truth = ::access("/bin/true", X_OK) == 0 ? "/bin/true" : "/usr/bin/true";
    const char *argv[] = {bubblewrap.c_str(),
                          "--die-with-parent",
                          "--unshare-pid",
                          "--unshare-ipc",
                          "--cap-drop",
                          "ALL",
                          "--ro-bind",
                          "/",
                          "/",
                          "--dev",
                          "/dev",
                          "--proc",
                          "/proc",
                          "--tmpfs",
                          "/tmp",
                          "--",
                          truth,
                          nullptr};
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0)
        return std::strerror(errno);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A group of its own, which its sandbox stays in (no new session): one that hangs is
        // ended whole, its sandbox's first process with it.
        ::setpgid(0, 0);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(errors[1], 2);
        ::execv(argv[0], const_cast<char *const *>(argv));
        ::_exit(127);
    }
    ::close(errors[1]);
    if (pid < 0) {
        ::close(errors[0]);
        return std::strerror(errno);
    }
    int status = 0;
    bool ended = false;
    // Polls every 5 ms up to 1000 times, because waitpid has no time limit of its own.
    for (int waited = 0; waited < 5000 && !ended; waited += 5) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The negative pid ends the whole process group; the blocking wait after it then collects the
    // child so that no zombie stays.
    if (!ended) {
        ::kill(-pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    ::fcntl(errors[0], F_SETFL, O_NONBLOCK);
    // The pipe was made non-blocking first: a process that still holds its writing end would
    // otherwise keep the read below waiting for an end of file.
    std::string said;
    char chunk[1024];
    ssize_t n;
    while (said.size() < 8192 && (n = ::read(errors[0], chunk, sizeof chunk)) > 0)
        said.append(chunk, size_t(n));
    ::close(errors[0]);
    // Anything written on standard error is ignored when the exit status is 0, so a mere warning
    // is no problem.
    if (ended && WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return {};
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r'))
        said.pop_back();
    // Trailing line ends are gone by now, so "first\nlast\n" gives "last" rather than an empty
    // line.
    const size_t last = said.rfind('\n');
    said = last == std::string::npos ? said : said.substr(last + 1);
    if (!said.empty())
        return said;
    // A silent failure still needs a text, since an empty one means success: 127 when bwrap could
    // not be started, -1 when a signal ended it.
    return ended ? "it ended with status " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1)
                 : std::string("it did not end in time");
}

} // namespace

bool HostInfo::findBubblewrap()
{
    const std::string found = findOnPath("bwrap");
    // The same path that worked last time, or still no path at all, needs no new trial. A path
    // with a problem is tried again, as the kernel's settings may have changed.
    if (found == m_triedBubblewrap && bubblewrapProblem.empty())
        return false;
    const std::string before = bubblewrap, problemBefore = bubblewrapProblem;
    m_triedBubblewrap = found;
    bubblewrapProblem = found.empty() ? std::string() : hostBubblewrapProblem(found);
    // The path is kept only when the trial passed, so a non-empty `bubblewrap` means one that made
    // a sandbox.
    bubblewrap = bubblewrapProblem.empty() ? found : std::string();
    return bubblewrap != before || bubblewrapProblem != problemBefore;
}

HostInfo HostInfo::current(const std::string &home)
{
    HostInfo info;
    utsname names{};
    if (::uname(&names) == 0) {
        info.hostname = names.nodename;
        info.arch = names.machine;
    }
    const char *session = std::getenv("XDG_SESSION_TYPE");
    // Either display variable is enough by itself, for a session whose type is unset or something
    // else, such as "tty".
    info.desktopSession = (session && (std::strcmp(session, "x11") == 0 || std::strcmp(session, "wayland") == 0))
        || std::getenv("WAYLAND_DISPLAY") || std::getenv("DISPLAY");
    info.home = home;
    info.findBubblewrap();
    return info;
}

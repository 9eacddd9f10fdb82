#include "vantled/agents/AgentProcess.h"

#include "common/Files.h"
#include "vantled/base/ChildDefaults.h"
#include "vantled/transport/EventLoop.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <cstdio>
#include <map>
#include <optional>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <linux/landlock.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {
constexpr size_t processKeptErrorBytes = 4096;

// In the child, between fork and exec (raw system calls only): a Landlock domain of its own, kept
// across exec and by everything it starts. The kernel lets a process of a domain attach to, or
// read the memory of, only processes of that domain or of domains inside it, so no agent reaches
// another's, nor the daemon's. The domain forbids one thing (making block devices, which needs a
// capability an agent has no use for anyway): a domain must restrict something. It needs
// no_new_privs where the process may not restrict itself otherwise (an ordinary account).
// A kernel without Landlock leaves the process as it was.
void processOwnDomain()
{
#if defined(SYS_landlock_create_ruleset) && defined(SYS_landlock_restrict_self)
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = LANDLOCK_ACCESS_FS_MAKE_BLOCK;
    const long ruleset = ::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0);
    if (ruleset < 0)
        return;
    if (::syscall(SYS_landlock_restrict_self, int(ruleset), 0) != 0 && errno == EPERM
        && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0)
        (void)!::syscall(SYS_landlock_restrict_self, int(ruleset), 0);
    ::close(int(ruleset));
#endif
}

// What the child needs between fork and exec, all made before the fork.
struct ProcessChild {
    pid_t daemon = -1;
    int daemonFd = -1; // a pidfd of the daemon, by which a child in a namespace of its own knows it
    char *const *argv = nullptr;
    char *const *envp = nullptr;
    const char *cwd = nullptr;
    int stdio = -1, errors = -1, failed = -1;
    int info = -1, infoTarget = -1;
    bool ownDomain = false;
    bool ownNamespace = false;
    bool ordinary = false; // not root: the namespace comes with a user namespace of the account's
    const char *uidMap = nullptr;
    const char *gidMap = nullptr;
};

// What a child says when the process namespace it was started in cannot be used (the user
// namespace takes no map): it is started again without.
constexpr int processNoNamespace = -1;

bool processWriteAll(const char *path, const char *text)
{
    const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    size_t length = 0;
    while (text[length])
        ++length;
    const bool written = ::write(fd, text, length) == ssize_t(length);
    return ::close(fd) == 0 && written;
}

// In the child, between fork (or clone) and exec: raw system calls only.
[[noreturn]] void processStartChild(const ProcessChild &c)
{
    ::setpgid(0, 0);
    // Ends with the daemon, however the daemon ends: killed, it cannot end its agents itself.
    // (The daemon's one thread starts every agent, and lives as long as the daemon.) In a
    // namespace of its own its parent is not seen: the daemon's pidfd says whether it lives.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (c.ownNamespace) {
        pollfd p{c.daemonFd, POLLIN, 0};
        if (::poll(&p, 1, 0) != 0)
            ::_exit(127);
    } else if (::getppid() != c.daemon) {
        ::_exit(127);
    }
    int failed = c.failed;
    if (c.ownNamespace && c.ordinary
        && !(processWriteAll("/proc/self/setgroups", "deny") && processWriteAll("/proc/self/uid_map", c.uidMap)
             && processWriteAll("/proc/self/gid_map", c.gidMap))) {
        const int code = processNoNamespace;
        (void)!::write(failed, &code, sizeof code);
        ::_exit(127);
    }
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    restoreUserDefaults();
    ::dup2(c.stdio, 0);
    ::dup2(c.stdio, 1);
    ::dup2(c.errors, 2);
    if (c.info >= 0) {
        if (failed == c.infoTarget)
            failed = ::fcntl(failed, F_DUPFD_CLOEXEC, c.infoTarget + 1);
        if (c.info == c.infoTarget)
            ::fcntl(c.infoTarget, F_SETFD, 0);
        else
            ::dup2(c.info, c.infoTarget);
    }
    if (c.ownDomain)
        processOwnDomain();
    int code = 0;
    if (::chdir(c.cwd) != 0)
        code = errno;
    else {
        ::execve(c.argv[0], c.argv, c.envp);
        code = errno;
    }
    (void)!::write(failed, &code, sizeof code);
    ::_exit(127);
}

// Every agent started and not yet reaped (the daemon's one thread starts and reaps them), with
// what the daemon knows of its sandbox when it runs in bubblewrap.
struct ProcessLeft {
    bool sandboxed = false;
    // The sandbox's first process (bubblewrap's own, pid 1 of the sandbox's process namespace):
    // its pid here and a pidfd of it, by which it is signalled even after its pid was reused.
    pid_t sandbox = -1;
    int sandboxFd = -1;
};

std::map<pid_t, ProcessLeft> &processesLeft()
{
    static std::map<pid_t, ProcessLeft> left;
    return left;
}

// Whether the pidfd's process has ended.
bool processGone(int pidfd)
{
    pollfd p{pidfd, POLLIN, 0};
    return ::poll(&p, 1, 0) != 0;
}

void processSignalSandbox(const ProcessLeft &left, int signal)
{
    if (left.sandboxFd >= 0)
        (void)::syscall(SYS_pidfd_send_signal, left.sandboxFd, signal, nullptr, 0);
}

// What bubblewrap (`pid`) wrote on `fd` about its sandbox, read to its end (bubblewrap closes it
// once it made the sandbox's first process, or ends): the pid of that first process, or -1.
pid_t processReadSandbox(int fd)
{
    std::string info;
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        // Bubblewrap writes it as soon as it made the process; a generous bound all the same.
        const int ready = ::poll(&p, 1, 10000);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[512];
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || info.size() > 4096)
            break;
        info.append(buffer, size_t(n));
    }
    const size_t key = info.find("\"child-pid\"");
    if (key == std::string::npos)
        return -1;
    const size_t colon = info.find(':', key);
    const size_t digits = colon == std::string::npos ? colon : info.find_first_not_of(" \t\r\n", colon + 1);
    if (digits == std::string::npos)
        return -1;
    long pid = 0;
    for (size_t i = digits; i < info.size() && info[i] >= '0' && info[i] <= '9' && pid < (1L << 30); ++i)
        pid = pid * 10 + (info[i] - '0');
    return pid > 1 ? pid_t(pid) : -1;
}

// A pidfd of bubblewrap's (`pid`) child `child`, or -1 when that pid is no longer its child.
int processOpenSandbox(pid_t pid, pid_t child)
{
    const int fd = int(::syscall(SYS_pidfd_open, child, 0));
    if (fd < 0)
        return -1;
    // The pid is the child's while the child is bubblewrap's (bubblewrap is not reaped yet, so
    // its pid is its own); the pidfd then is the child's for good.
    const std::optional<std::string> stat = readFile("/proc/" + std::to_string(child) + "/stat");
    const size_t close = stat ? stat->rfind(')') : std::string::npos;
    int parent = -1;
    if (close == std::string::npos || std::sscanf(stat->c_str() + close + 1, " %*c %d", &parent) != 1 || parent != pid
        || processGone(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The first child of `parent` found in /proc, or -1.
pid_t processChildOf(pid_t parent)
{
    DIR *proc = ::opendir("/proc");
    pid_t found = -1;
    while (dirent *entry = proc && found < 0 ? ::readdir(proc) : nullptr) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const std::optional<std::string> stat = readFile("/proc/" + name + "/stat");
        const size_t close = stat ? stat->rfind(')') : std::string::npos;
        int ppid = -1;
        if (close != std::string::npos && std::sscanf(stat->c_str() + close + 1, " %*c %d", &ppid) == 1 && ppid == parent)
            found = pid_t(std::stol(name));
    }
    if (proc)
        ::closedir(proc);
    return found;
}

// SIGTERM to the agent's group, or, in bubblewrap, to the sandbox's: the agent's own and what it
// started in it (the sandbox's first process, the namespace's init, takes no SIGTERM from here).
// A sandbox that has not started the agent yet is ended now. Bubblewrap's own process is not
// signalled: it ends when the agent ends, saying how, and it ends the sandbox when it ends.
void processTerminate(pid_t pid)
{
    const auto found = processesLeft().find(pid);
    if (found == processesLeft().end() || !found->second.sandboxed || found->second.sandboxFd < 0) {
        ::kill(-pid, SIGTERM);
        return;
    }
    const ProcessLeft &left = found->second;
    if (processGone(left.sandboxFd) || ::kill(-left.sandbox, SIGTERM) != 0)
        processSignalSandbox(left, SIGKILL);
}

// SIGKILL to the agent's group and to its sandbox: everything in the sandbox's namespace ends.
void processKill(pid_t pid)
{
    const auto found = processesLeft().find(pid);
    if (found != processesLeft().end())
        processSignalSandbox(found->second, SIGKILL);
    ::kill(-pid, SIGKILL);
}

void processForget(pid_t pid)
{
    const auto found = processesLeft().find(pid);
    if (found == processesLeft().end())
        return;
    if (found->second.sandboxFd >= 0)
        ::close(found->second.sandboxFd);
    processesLeft().erase(found);
}

// Whether `pid` has ended (and is reaped now); a pid that is no longer a child counts as ended.
// What is left of a sandbox it ran (processes that outlived the agent, a sandbox still being
// made) is ended first, while its pid and group are still its own.
bool processReaped(pid_t pid, int *status = nullptr)
{
    siginfo_t info{};
    if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
        if (errno == EINTR)
            return false;
        processForget(pid);
        if (status)
            *status = 0;
        return true;
    }
    if (info.si_pid == 0)
        return false;
    if (const auto found = processesLeft().find(pid); found != processesLeft().end() && found->second.sandboxed)
        processKill(pid);
    int st = 0;
    ::waitpid(pid, &st, 0);
    processForget(pid);
    if (status)
        *status = st;
    return true;
}

// Reaps a stopped child that outlived its AgentProcess: polled by the loop's timers until it is gone.
void processReapLater(EventLoop &loop, pid_t pid, int triesLeft)
{
    if (processReaped(pid) || triesLeft <= 0)
        return;
    if (triesLeft == 1)
        processKill(pid);
    loop.timers().after(200, [&loop, pid, triesLeft] { processReapLater(loop, pid, triesLeft - 1); });
}
} // namespace

AgentProcess::~AgentProcess()
{
    m_errWatch.reset();
    if (m_errFd >= 0)
        ::close(m_errFd);
    if (m_pid > 0 && !reap()) {
        processTerminate(m_pid);
        processReapLater(m_loop, m_pid, 15);
    }
}

int AgentProcess::start(const Launch &launch, std::string *error)
{
    if (!launch.refused.empty()) {
        *error = launch.refused;
        return -1;
    }
    if (launch.argv.empty()) {
        *error = "No program to start.";
        return -1;
    }
    int pair[2];
    int errPipe[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
        *error = systemError(errno);
        return -1;
    }
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        *error = systemError(errno);
        ::close(pair[0]);
        ::close(pair[1]);
        return -1;
    }
    // Everything the child needs is made before fork: only async-signal-safe calls follow it.
    std::vector<std::string> envText;
    for (const auto &[name, value] : launch.env)
        envText.push_back(name + "=" + value);
    std::vector<char *> argv, envp;
    for (const std::string &a : launch.argv)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    for (const std::string &e : envText)
        envp.push_back(const_cast<char *>(e.c_str()));
    envp.push_back(nullptr);
    int info[2] = {-1, -1};
    if (launch.sandboxInfoFd > 2 && ::pipe2(info, O_CLOEXEC) != 0) {
        *error = systemError(errno);
        for (int fd : {pair[0], pair[1], errPipe[0], errPipe[1]})
            ::close(fd);
        return -1;
    }
    ProcessChild child;
    child.daemon = ::getpid();
    child.argv = argv.data();
    child.envp = envp.data();
    child.cwd = launch.cwd.c_str();
    child.stdio = pair[1];
    child.errors = errPipe[1];
    child.info = info[1];
    child.infoTarget = launch.sandboxInfoFd;
    child.ownDomain = launch.ownDomain;
    // Bubblewrap starts in a process namespace of its own, as its first process, where the kernel
    // lets the daemon make one (run as root, or in a user namespace of the account's own): when it
    // ends, however it ends (with the daemon, killed), the kernel ends everything in its namespace,
    // the sandbox whatever bubblewrap was doing. Elsewhere it is started as any program is.
    const std::string uidMap = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
    const std::string gidMap = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
    child.uidMap = uidMap.c_str();
    child.gidMap = gidMap.c_str();
    child.ordinary = ::geteuid() != 0;
    const int daemonFd = info[1] >= 0 ? int(::syscall(SYS_pidfd_open, child.daemon, 0)) : -1;
    child.daemonFd = daemonFd;
    pid_t pid = -1;
    int code = 0;
    ssize_t got = 0;
    int spawnError = 0;
    bool ownNamespace = false;
    for (int attempt = daemonFd >= 0 ? 0 : 1; attempt < 2; ++attempt) {
        ownNamespace = attempt == 0;
        int execFailed[2];
        if (::pipe2(execFailed, O_CLOEXEC) != 0) {
            spawnError = errno;
            pid = -1;
            break;
        }
        child.failed = execFailed[1];
        child.ownNamespace = ownNamespace;
        const unsigned long flags = CLONE_NEWPID | SIGCHLD | (child.ordinary ? CLONE_NEWUSER : 0);
        pid = ownNamespace ? pid_t(::syscall(SYS_clone, flags, nullptr, nullptr, nullptr, nullptr)) : ::fork();
        if (pid == 0)
            processStartChild(child);
        spawnError = errno;
        ::close(execFailed[1]);
        if (pid < 0) {
            ::close(execFailed[0]);
            continue;
        }
        code = 0;
        do
            got = ::read(execFailed[0], &code, sizeof code);
        while (got < 0 && errno == EINTR);
        ::close(execFailed[0]);
        if (ownNamespace && got == sizeof code && code == processNoNamespace) {
            ::waitpid(pid, nullptr, 0);
            pid = -1;
            continue;
        }
        break;
    }
    if (daemonFd >= 0)
        ::close(daemonFd);
    ::close(pair[1]);
    ::close(errPipe[1]);
    if (info[1] >= 0)
        ::close(info[1]);
    if (pid < 0) {
        *error = systemError(spawnError);
        ::close(pair[0]);
        ::close(errPipe[0]);
        if (info[0] >= 0)
            ::close(info[0]);
        return -1;
    }
    if (got == sizeof code) {
        ::waitpid(pid, nullptr, 0);
        *error = "Cannot start " + launch.argv[0] + ": " + systemError(code);
        ::close(pair[0]);
        ::close(errPipe[0]);
        if (info[0] >= 0)
            ::close(info[0]);
        return -1;
    }
    m_pid = pid;
    ProcessLeft &left = processesLeft()[pid];
    if (info[0] >= 0) {
        // Known before anything can end bubblewrap: ended before it let the sandbox's first
        // process go on, it would leave that process waiting for it for good.
        left.sandboxed = true;
        left.sandbox = processReadSandbox(info[0]);
        if (left.sandbox > 0 && ownNamespace)
            left.sandbox = processChildOf(pid); // the pid bubblewrap said is one of its namespace
        left.sandboxFd = left.sandbox > 0 ? processOpenSandbox(pid, left.sandbox) : -1;
        ::close(info[0]);
    }
    m_errFd = errPipe[0];
    ::fcntl(m_errFd, F_SETFL, ::fcntl(m_errFd, F_GETFL) | O_NONBLOCK);
    m_errWatch = m_loop.watch(m_errFd, EPOLLIN, [this](uint32_t) { readErrors(); });
    return pair[0];
}

void AgentProcess::readErrors()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(m_errFd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                m_errWatch.reset();
                ::close(m_errFd);
                m_errFd = -1;
            }
            return;
        }
        m_errors.append(buffer, size_t(n));
        if (m_errors.size() > processKeptErrorBytes)
            m_errors.erase(0, m_errors.size() - processKeptErrorBytes);
    }
}

const std::string &AgentProcess::errorTailNow()
{
    if (m_errFd >= 0)
        readErrors();
    return m_errors;
}

bool AgentProcess::reap(int *status)
{
    if (m_pid <= 0)
        return true;
    int st = 0;
    if (!processReaped(m_pid, &st))
        return false;
    if (m_errFd >= 0)
        readErrors();
    if (status)
        *status = st;
    m_pid = -1;
    return true;
}

void AgentProcess::stop(int graceMs)
{
    if (m_pid <= 0 || reap())
        return;
    processTerminate(m_pid);
    processReapLater(m_loop, m_pid, std::max(1, graceMs / 200));
    m_pid = -1;
}

void AgentProcess::endAll(int graceMs)
{
    std::vector<pid_t> started;
    for (const auto &entry : processesLeft())
        started.push_back(entry.first);
    // Waits up to `ms` for what is left to end.
    const auto reapFor = [](int ms) {
        for (int waited = 0;; waited += 20) {
            std::vector<pid_t> running;
            for (const auto &entry : processesLeft())
                running.push_back(entry.first);
            for (const pid_t pid : running)
                processReaped(pid);
            if (processesLeft().empty() || waited >= ms)
                return;
            ::usleep(20 * 1000);
        }
    };
    for (const pid_t pid : started)
        processTerminate(pid);
    reapFor(graceMs);
    // What is still there is ended, and so is what the agents started in their groups and left
    // behind, and every sandbox with all in it. A process the kernel holds (in a wait it cannot
    // leave) is left to end by itself.
    for (const pid_t pid : started)
        processKill(pid);
    reapFor(graceMs);
    for (const pid_t pid : started)
        processForget(pid);
}

std::string AgentProcess::describe(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return "exited with status " + std::to_string(WEXITSTATUS(waitStatus));
    if (WIFSIGNALED(waitStatus))
        return "was killed by signal " + std::to_string(WTERMSIG(waitStatus));
    return "stopped";
}

#include "vantled/agents/AgentProcess.h"

#include "common/Files.h"
#include "vantled/base/ChildDefaults.h"
#include "vantled/transport/EventLoop.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <iterator>
#include <set>

#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/epoll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <sys/stat.h>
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

// Every agent started and not yet reaped (the daemon's one thread starts and reaps them).
std::set<pid_t> &processesLeft()
{
    static std::set<pid_t> left;
    return left;
}

// Whether `pid` has ended (and is reaped now); a pid that is no longer a child counts as ended.
bool processReaped(pid_t pid, int *status = nullptr)
{
    int st = 0;
    const pid_t r = ::waitpid(pid, &st, WNOHANG);
    if (r == 0)
        return false;
    processesLeft().erase(pid);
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
        ::kill(-pid, SIGKILL);
    loop.timers().after(200, [&loop, pid, triesLeft] { processReapLater(loop, pid, triesLeft - 1); });
}
} // namespace

AgentProcess::~AgentProcess()
{
    m_errWatch.reset();
    if (m_errFd >= 0)
        ::close(m_errFd);
    if (m_pid > 0 && !reap()) {
        ::kill(-m_pid, SIGTERM);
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
    int execFailed[2];
    if (::pipe2(execFailed, O_CLOEXEC) != 0) {
        *error = systemError(errno);
        for (int fd : {pair[0], pair[1], errPipe[0], errPipe[1]})
            ::close(fd);
        return -1;
    }

    const pid_t daemon = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        // Ends with the daemon, however the daemon ends: killed, it cannot end its agents itself.
        // (The daemon's one thread starts every agent, and lives as long as the daemon.)
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != daemon)
            ::_exit(127);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        restoreUserDefaults();
        ::dup2(pair[1], 0);
        ::dup2(pair[1], 1);
        ::dup2(errPipe[1], 2);
        if (launch.ownDomain)
            processOwnDomain();
        int code = 0;
        if (::chdir(launch.cwd.c_str()) != 0)
            code = errno;
        else {
            ::execve(argv[0], argv.data(), envp.data());
            code = errno;
        }
        (void)!::write(execFailed[1], &code, sizeof code);
        ::_exit(127);
    }
    ::close(pair[1]);
    ::close(errPipe[1]);
    ::close(execFailed[1]);
    if (pid < 0) {
        *error = systemError(errno);
        ::close(pair[0]);
        ::close(errPipe[0]);
        ::close(execFailed[0]);
        return -1;
    }
    int code = 0;
    ssize_t got;
    do
        got = ::read(execFailed[0], &code, sizeof code);
    while (got < 0 && errno == EINTR);
    ::close(execFailed[0]);
    if (got == sizeof code) {
        ::waitpid(pid, nullptr, 0);
        *error = "Cannot start " + launch.argv[0] + ": " + systemError(code);
        ::close(pair[0]);
        ::close(errPipe[0]);
        return -1;
    }
    m_pid = pid;
    processesLeft().insert(pid);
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
    ::kill(-m_pid, SIGTERM);
    processReapLater(m_loop, m_pid, std::max(1, graceMs / 200));
    m_pid = -1;
}

void AgentProcess::endAll(int graceMs)
{
    std::set<pid_t> &left = processesLeft();
    const std::set<pid_t> groups = left;
    // Waits up to `ms` for what is left to end.
    const auto reapFor = [&left](int ms) {
        for (int waited = 0;; waited += 20) {
            for (auto it = left.begin(); it != left.end();)
                it = ::waitpid(*it, nullptr, WNOHANG) != 0 ? left.erase(it) : std::next(it);
            if (left.empty() || waited >= ms)
                return;
            ::usleep(20 * 1000);
        }
    };
    for (const pid_t pid : groups)
        ::kill(-pid, SIGTERM);
    reapFor(graceMs);
    // What is still there is ended, and so is what the agents started in their groups and left
    // behind. A process the kernel holds (in a wait it cannot leave) is left to end by itself.
    for (const pid_t pid : groups)
        ::kill(-pid, SIGKILL);
    reapFor(graceMs);
    left.clear();
}

std::string AgentProcess::describe(int waitStatus)
{
    if (WIFEXITED(waitStatus))
        return "exited with status " + std::to_string(WEXITSTATUS(waitStatus));
    if (WIFSIGNALED(waitStatus))
        return "was killed by signal " + std::to_string(WTERMSIG(waitStatus));
    return "stopped";
}

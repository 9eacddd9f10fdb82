/*
 * Starts a child process with its output on a pipe, gathers the tail of that output as the event
 * loop reports it readable, and hands it over with the wait status. The constructor forks and
 * watches the pipe; readOutput drains it to end of file, then finish gives up the pipe and polls
 * for the exit through programRunReap. Posted calls and timers share the m_alive flag, which tells
 * them when the object is gone.
 */
#include "vantled/agents/ProgramRun.h"

#include "common/Files.h"
#include "vantled/base/ChildDefaults.h"
#include "vantled/transport/EventLoop.h"

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr size_t programRunKeptOutput = size_t(64) * 1024;

// Polls every 50 ms, so the loop is not blocked. Started with 40 tries, the group gets SIGKILL
// after about 2 s; started with -1, the count is already past zero and it only waits.
void programRunReap(EventLoop &loop, pid_t pid, const std::shared_ptr<bool> &alive, std::function<void(int)> reaped, int tries)
{
    int status = 0;
    const pid_t r = ::waitpid(pid, &status, WNOHANG);
    if (r == pid || r < 0) {
        if (*alive)
            reaped(r == pid ? status : 0);
        return;
    }
    if (tries == 0)
        ::kill(-pid, SIGKILL);
    loop.timers().after(
        50, [&loop, pid, alive, reaped = std::move(reaped), tries] { programRunReap(loop, pid, alive, reaped, tries - 1); });
}
} // namespace

ProgramRun::ProgramRun(EventLoop &loop, std::vector<std::string> argv, std::map<std::string, std::string> env, std::string cwd,
                       Done done)
    : m_loop(loop), m_done(std::move(done))
{
    std::vector<std::string> envText;
    for (const auto &[name, value] : env)
        envText.push_back(name + "=" + value);
    // These pointers reach into argv and envText, so neither may change before execve.
    std::vector<char *> args, envp;
    for (std::string &a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    for (std::string &e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    int out[2];
    if (argv.empty() || ::pipe2(out, O_CLOEXEC) != 0) {
        const std::string why = argv.empty() ? std::string("no program") : systemError(errno);
        loop.post([alive = m_alive, this, why] {
            if (*alive)
                m_done(-1, why);
        });
        return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        restoreUserDefaults();
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        if (::chdir(cwd.c_str()) == 0)
            ::execve(args[0], args.data(), envp.data());
        // Reached only when chdir or execve failed. Descriptor 2 is the pipe by now, so the text
        // arrives as the program's output, with exit code 127.
        const char message[] = "cannot run the program\n";
        (void)!::write(2, message, sizeof message - 1);
        ::_exit(127);
    }
    ::close(out[1]);
    if (pid < 0) {
        ::close(out[0]);
        const std::string why = systemError(errno);
        loop.post([alive = m_alive, this, why] {
            if (*alive)
                m_done(-1, why);
        });
        return;
    }
    m_pid = pid;
    m_fd = out[0];
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    m_watch = loop.watch(m_fd, EPOLLIN, [this](uint32_t) { readOutput(); });
}

ProgramRun::~ProgramRun()
{
    *m_alive = false;
    m_watch.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    if (m_pid > 0) {
        ::kill(-m_pid, SIGTERM);
        programRunReap(
            m_loop, m_pid, m_alive, [](int) {}, 40);
    }
}

void ProgramRun::readOutput()
{
    char buffer[8192];
    for (;;) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // Zero means that no process holds the write end any more, which is why the parent closes
        // its own copy after the fork.
        if (n <= 0) {
            finish();
            return;
        }
        m_output.append(buffer, size_t(n));
        // Only the newest bytes stay: 60000 held plus 8192 read is 68192, so the first 2656 go.
        if (m_output.size() > programRunKeptOutput)
            m_output.erase(0, m_output.size() - programRunKeptOutput);
    }
}

void ProgramRun::finish()
{
    m_watch.reset();
    ::close(m_fd);
    m_fd = -1;
    // With m_pid cleared, the destructor no longer signals the process group; dropping the run now
    // only silences its report.
    const pid_t pid = m_pid;
    m_pid = -1;
    programRunReap(
        m_loop, pid, m_alive, [this](int status) { m_done(status, m_output); }, -1);
}

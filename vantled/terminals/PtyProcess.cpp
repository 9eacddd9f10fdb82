/*
 * Starts a program on a new pseudo-terminal and decodes how it ended. start() opens both sides,
 * prepares argv and env, then forks; the child goes through runChild() to execve, while the parent
 * closes its copy of the slave, which would otherwise keep the master from reporting that the last
 * writer is gone. A true result means only that the fork worked: a failed execve shows up later as
 * exit code 127.
 */
#include "vantled/terminals/PtyProcess.h"

#include "common/Files.h"
#include "vantled/base/ChildDefaults.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void closeFromThree()
{
#ifdef SYS_close_range
    if (::syscall(SYS_close_range, 3u, ~0u, 0u) == 0)
        return;
#endif
    // Reached when the system call is not there or fails. The limit may be unknown (-1) or huge,
    // so the loop is capped at 65536.
    const long top = ::sysconf(_SC_OPEN_MAX);
    for (int fd = 3; fd < (top > 0 && top < 65536 ? int(top) : 65536); ++fd)
        ::close(fd);
}

// In the child, between fork and exec: only async-signal-safe calls.
[[noreturn]] void runChild(int slave, const char *folder, const char *program, char *const argv[], char *const env[])
{
    ::setsid();
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    closeFromThree();
    // The daemon blocks its stop signals and ignores SIGPIPE; the shell starts as a login does.
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ignored signals stay ignored across execve, so they are reset by hand. The calls for SIGKILL
    // and SIGSTOP fail without effect.
    for (int sig = 1; sig < NSIG; ++sig)
        ::signal(sig, SIG_DFL);
    restoreUserDefaults();
    if (::chdir(folder) != 0)
        (void)!::chdir("/");
    ::execve(program, argv, env);
    ::_exit(127);
}

} // namespace

bool PtyProcess::start(const Launch &launch, PtyProcess &out, std::string *error)
{
    const auto fail = [error](const char *what) {
        if (error)
            *error = std::string(what) + ": " + systemError(errno);
        return false;
    };
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return fail("Cannot open a pseudo-terminal");
    int unlock = 0;
    char name[128];
    if (::ioctl(master, TIOCSPTLCK, &unlock) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        // close() may overwrite errno, which fail() reads for its message.
        const int saved = errno;
        ::close(master);
        errno = saved;
        return fail("Cannot unlock the pseudo-terminal");
    }
    const int slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        const int saved = errno;
        ::close(master);
        errno = saved;
        return fail("Cannot open the pseudo-terminal's slave side");
    }
    // Set before the fork, so the program finds the right size when it first asks.
    resize(master, launch.cols, launch.rows);
    // A terminal as a login's: UTF-8 input, line editing and signals on.
    termios modes{};
    if (::tcgetattr(slave, &modes) == 0) {
        // Lets the kernel's line editing erase a whole multi-byte character at once.
        modes.c_iflag |= IUTF8;
        ::tcsetattr(slave, TCSANOW, &modes);
    }

    // Everything the child needs is made before the fork.
    std::vector<char *> argv;
    // The pointers borrow the strings in `launch`, which must stay unchanged until the fork.
    for (const std::string &arg : launch.argv)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    std::vector<char *> env;
    for (const std::string &entry : launch.env)
        env.push_back(const_cast<char *>(entry.c_str()));
    env.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        const int saved = errno;
        ::close(slave);
        ::close(master);
        errno = saved;
        return fail("Cannot start the shell");
    }
    if (pid == 0) {
        // The slave's close-on-exec flag goes with dup2; the master's closes it in the child.
        runChild(slave, launch.folder.c_str(), launch.program.c_str(), argv.data(), env.data());
    }
    ::close(slave);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    out.pid = pid;
    out.master = master;
#ifdef SYS_pidfd_open
    // A failed call leaves -1 here, and Terminal then polls for the exit instead.
    out.pidfd = int(::syscall(SYS_pidfd_open, pid, 0));
    if (out.pidfd >= 0)
        ::fcntl(out.pidfd, F_SETFD, FD_CLOEXEC);
#else
    out.pidfd = -1;
#endif
    return true;
}

void PtyProcess::resize(int master, int cols, int rows)
{
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master, TIOCSWINSZ, &size);
}

int PtyProcess::exitCode(int waitStatus)
{
    // Exit status 3 gives 3; death by SIGKILL (9) gives 137.
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return -1;
}

/*
 * Manages a daemon from outside it. start(), stop() and status() resolve the options and then ask
 * PidLock about the pid file, which is how they find a running daemon; start() also has a pipe on
 * which the daemon it launches reports back. installService() writes a systemd unit made by
 * unitText() and hands it to systemctl through runProgram(). The commands print their outcome and
 * return it as a number.
 */
#include "vantled/daemon/ServiceCommands.h"

#include "common/Files.h"
#include "vantled/daemon/Daemon.h"
#include "vantled/daemon/PidLock.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace service {

namespace {

std::string selfPath()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink() adds no terminating zero, so the returned length bounds the string; the bare name
    // stands in when the link can't be read.
    return n > 0 ? std::string(path, size_t(n)) : std::string("vantled");
}

// Keeps the log of a detached daemon from growing without end: one older file is kept.
void rotateLog(const std::string &path)
{
    // start() calls this before it opens the log; the other way round, the daemon would go on
    // writing to the renamed file. A log of exactly 8 MiB stays, and a missing one fails stat()
    // and is left alone.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && info.st_size > 8 * 1024 * 1024)
        std::rename(path.c_str(), (path + ".1").c_str());
}

// A value in a unit file: quoted, with backslashes, quotes and percent signs escaped.
std::string unitWord(const std::string &text)
{
    // systemd expands percent signs even inside quotes, so they are doubled: the text a"50%
    // becomes "a\"50%%".
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    return out + "\"";
}

int runProgram(const std::vector<std::string> &args)
{
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        // execvp() wants an array of char pointers that ends in null; the strings stay owned by
        // `args`. The child leaves with 127 when the program can't be run, which the caller sees
        // as an ordinary failure.
        std::vector<char *> argv;
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    int status = 0;
    // A signal may interrupt the wait, so EINTR tries again. A program killed by a signal has no
    // exit code and gives -1.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

int start(DaemonOptions options)
{
    options.resolve();
    if (const auto pid = PidLock::holder(options.pidFile())) {
        std::printf("vantled is already running (process %ld).\n", *pid);
        return 0;
    }
    if (!makeFolder(options.dataFolder, 0700)) {
        std::fprintf(stderr, "vantled: cannot make the folder %s.\n", options.dataFolder.c_str());
        return 1;
    }
    // O_CLOEXEC keeps the write end out of programs the daemon runs; one that inherited it would
    // hold up the read below.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        std::perror("vantled: pipe");
        return 1;
    }
    // fork() copies unwritten output buffers, and both processes could then print them.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        std::perror("vantled: fork");
        return 1;
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        ::setsid();
        // A second fork: the daemon is no session leader and can never get a terminal again.
        if (::fork() != 0)
            ::_exit(0);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        rotateLog(options.logFile());
        const int log = ::open(options.logFile().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ::dup2(null, 0);
        ::dup2(log >= 0 ? log : null, 1);
        ::dup2(log >= 0 ? log : null, 2);
        if (::chdir("/") != 0) {
            // Staying in the old folder keeps it busy, nothing worse.
        }
        options.readyFd = pipeFds[1];
        ::_exit(Daemon(options).run());
    }
    ::close(pipeFds[1]);
    // Reaps the first child, which exits right after the second fork; the daemon is its child and
    // isn't waited for here.
    int status = 0;
    ::waitpid(child, &status, 0);
    std::string answer;
    char buffer[512];
    ssize_t n;
    // Reads until no write end is left. This process and the first child have given theirs up, so
    // that happens when the daemon closes its own or dies; dying without a word leaves the answer
    // empty.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0)
            answer.append(buffer, size_t(n));
    ::close(pipeFds[0]);
    while (!answer.empty() && answer.back() == '\n')
        answer.pop_back();
    if (answer == "ok") {
        const auto pid = PidLock::holder(options.pidFile());
        std::printf("vantled is running (process %ld), listening on %s.\n", pid.value_or(0), options.socket.c_str());
        return 0;
    }
    std::fprintf(stderr, "vantled: %s\n", answer.empty() ? "the daemon did not come up; see its log." : answer.c_str());
    return 1;
}

int stop(DaemonOptions options)
{
    options.resolve();
    const auto pid = PidLock::holder(options.pidFile());
    if (!pid) {
        std::printf("vantled is not running.\n");
        return 0;
    }
    if (::kill(pid_t(*pid), SIGTERM) != 0) {
        std::perror("vantled: cannot stop the daemon");
        return 1;
    }
    // Stopped once the lock is free: the file is emptied a moment before, and a start in between
    // would find the daemon still there.
    for (int i = 0; i < 200; ++i) {
        // 200 looks with 50 ms between them make the 10 seconds named below.
        if (!PidLock::held(options.pidFile())) {
            std::printf("vantled stopped.\n");
            return 0;
        }
        ::usleep(50 * 1000);
    }
    std::fprintf(stderr, "vantled: the daemon (process %ld) did not stop within 10 seconds.\n", *pid);
    return 1;
}

int status(DaemonOptions options)
{
    options.resolve();
    if (const auto pid = PidLock::holder(options.pidFile())) {
        std::printf("vantled is running (process %ld), listening on %s.\n", *pid, options.socket.c_str());
        return 0;
    }
    std::printf("vantled is not running.\n");
    return 3;
}

std::string unitText(const std::string &program, const DaemonOptions &options, bool socketGiven, bool homeGiven)
{
    // A user service doesn't see the settings of the shell that installed it, so a given folder or
    // socket is written into the unit. Defaults are left out, and the daemon works them out
    // itself.
    std::string text = "[Unit]\nDescription=Vantle daemon: runs agents, terminals and chats for the Vantle app\n\n"
                       "[Service]\nType=simple\n";
    text += "ExecStart=" + unitWord(program) + " --foreground\n";
    if (homeGiven)
        text += "Environment=" + unitWord("VANTLED_HOME=" + options.dataFolder) + "\n";
    if (socketGiven)
        text += "Environment=" + unitWord("VANTLED_SOCKET=" + options.socket) + "\n";
    text += "Restart=on-failure\nRestartSec=2\n\n[Install]\nWantedBy=default.target\n";
    return text;
}

int installService(DaemonOptions options, bool enable)
{
    // Must come before resolve(), which fills both fields and would make defaults look as if they
    // had been given.
    const bool socketGiven = !options.socket.empty() || std::getenv("VANTLED_SOCKET");
    const bool homeGiven = !options.dataFolder.empty() || std::getenv("VANTLED_HOME");
    options.resolve();
    const char *configHome = std::getenv("XDG_CONFIG_HOME");
    const std::string config = configHome && configHome[0] == '/' ? configHome : options.home + "/.config";
    const std::string folder = config + "/systemd/user";
    if (!makeFolder(folder, 0755)) {
        std::fprintf(stderr, "vantled: cannot make the folder %s.\n", folder.c_str());
        return 1;
    }
    const std::string unit = folder + "/vantled.service";
    std::string error;
    if (!writeFileAtomically(unit, unitText(selfPath(), options, socketGiven, homeGiven), 0644, &error)) {
        std::fprintf(stderr, "vantled: cannot write %s: %s\n", unit.c_str(), error.c_str());
        return 1;
    }
    std::printf("Wrote %s.\n", unit.c_str());
    if (!enable)
        return 0;
    // The reload comes first, so that systemd enables and starts the text just written and not one
    // it read earlier.
    if (runProgram({"systemctl", "--user", "daemon-reload"}) != 0
        || runProgram({"systemctl", "--user", "enable", "--now", "vantled.service"}) != 0) {
        std::fprintf(stderr,
                     "vantled: systemd's user manager did not take the service; \"vantled start\" runs the "
                     "daemon without it.\n");
        return 1;
    }
    std::printf("The vantled service is enabled and running.\n");
    return 0;
}

} // namespace service

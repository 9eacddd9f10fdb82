#include "vantled/daemon/AccountServiceStart.h"

#include "vantled/base/ChildDefaults.h"
#include "common/Files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace account_service {

namespace {

// A value of serve.conf: the line "key=value" (the last one wins), without its line end.
std::optional<std::string> value(const std::string &conf, const std::string &key)
{
    std::optional<std::string> found;
    size_t at = 0;
    while (at < conf.size()) {
        size_t end = conf.find('\n', at);
        if (end == std::string::npos)
            end = conf.size();
        const std::string line = conf.substr(at, end - at);
        if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 && line[key.size()] == '=')
            found = line.substr(key.size() + 1);
        at = end + 1;
    }
    return found;
}

// A real folder or file of this account that no other account may write to.
bool ownAndClosed(const std::string &path, bool folder)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && (folder ? S_ISDIR(info.st_mode) : S_ISREG(info.st_mode))
        && info.st_uid == ::geteuid() && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether a process runs the program (also one whose program was replaced since).
bool running(const std::string &program)
{
    DIR *processes = ::opendir("/proc");
    if (!processes)
        return false;
    bool found = false;
    while (const dirent *entry = ::readdir(processes)) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        char path[4096];
        const ssize_t n = ::readlink(("/proc/" + name + "/exe").c_str(), path, sizeof path - 1);
        if (n <= 0)
            continue;
        const std::string exe(path, size_t(n));
        if (exe == program || exe == program + " (deleted)") {
            found = true;
            break;
        }
    }
    ::closedir(processes);
    return found;
}

} // namespace

std::optional<Start> startOf(const std::string &conf)
{
    const auto how = value(conf, "how"), address = value(conf, "address"), port = value(conf, "port");
    if (!how || *how != "process" || !address || (*address != "127.0.0.1" && *address != "0.0.0.0") || !port || port->empty()
        || port->size() > 5 || port->find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    const int number = std::atoi(port->c_str());
    if (number < 1 || number > 65535)
        return std::nullopt;
    return Start{*address, number};
}

Outcome startIfStopped(const std::string &home, std::string *detail)
{
    const std::string folder = home + "/.local/share/vantle-service";
    const std::string program = folder + "/bin/vantle-service";
    const auto conf = readFile(folder + "/serve.conf");
    if (!conf)
        return Outcome::none;
    const auto start = startOf(*conf);
    if (!start)
        return Outcome::none;
    // The program and every folder on its way from the home, as Set Up installs it.
    bool safe = ownAndClosed(program, false) && ::access(program.c_str(), X_OK) == 0;
    for (const std::string &on : {folder + "/bin", folder, home + "/.local/share", home + "/.local"})
        safe = safe && ownAndClosed(on, true);
    if (!safe) {
        *detail = program + " is missing, or it or a folder on its way is not this account's alone";
        return Outcome::refused;
    }
    if (running(program))
        return Outcome::running;

    const std::string port = std::to_string(start->port);
    const char *argv[] = {program.c_str(),        "serve",  "--data",     folder.c_str(), "--address",
                          start->address.c_str(), "--port", port.c_str(), nullptr};
    const std::string log = folder + "/service.log", pidFile = folder + "/service.pid";
    // The service's process id comes back on a pipe from the second child.
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        *detail = systemError(errno);
        return Outcome::failed;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        *detail = systemError(errno);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return Outcome::failed;
    }
    if (child == 0) {
        // A session of its own, and a second fork: it is no child of the daemon's and never
        // gets a terminal.
        ::setsid();
        const pid_t service = ::fork();
        if (service != 0) {
            if (service > 0)
                (void)!::write(pipeFds[1], &service, sizeof service);
            ::_exit(service > 0 ? 0 : 1);
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        restoreUserDefaults();
        const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(null, 0);
        ::dup2(out >= 0 ? out : null, 1);
        ::dup2(out >= 0 ? out : null, 2);
        if (::chdir(home.c_str()) != 0) {
            // It runs from wherever the daemon is, nothing worse.
        }
        // Nothing of the daemon's goes with it.
        if (::close_range(3, ~0U, 0) != 0)
            for (int fd = 3; fd < 65536; ++fd)
                ::close(fd);
        ::execv(argv[0], const_cast<char *const *>(argv));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    pid_t service = 0;
    const bool told = ::read(pipeFds[0], &service, sizeof service) == sizeof service;
    ::close(pipeFds[0]);
    if (!told || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        *detail = "it could not be started";
        return Outcome::failed;
    }
    std::string error;
    if (!writeFileAtomically(pidFile, std::to_string(service) + "\n", 0600, &error))
        *detail = "its process id could not be written: " + error;
    return Outcome::started;
}

} // namespace account_service

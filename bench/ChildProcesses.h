#pragma once

// What a benchmark started, found and ended by pid: the processes below it (its sshd, that
// sshd's sessions, the OpenSSH and rsync programs it times and theirs), so that a benchmark
// stopped by SIGINT, SIGTERM or SIGHUP (by hand, or by bench/latency-rig taking its link down)
// leaves none of them running, nor its temporary folders behind.

#include <QString>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <mutex>
#include <pthread.h>
#include <signal.h>
#include <string>
#include <sys/types.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace bench_children {

// Every live process below `root`, read from /proc: children before their own children (a
// process that has ended and not been waited for is left out).
inline std::vector<pid_t> descendants(pid_t root)
{
    std::multimap<pid_t, pid_t> children;
    if (DIR *proc = ::opendir("/proc")) {
        while (const dirent *entry = ::readdir(proc)) {
            char *end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (pid <= 0 || *end)
                continue;
            char path[64];
            std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
            const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
            if (fd < 0)
                continue;
            char line[1024];
            const ssize_t n = ::read(fd, line, sizeof line - 1);
            ::close(fd);
            if (n <= 0)
                continue;
            line[n] = 0;
            // "pid (comm) state ppid ...": the command may hold spaces and parentheses.
            const char *close = std::strrchr(line, ')');
            char state = 0;
            long parent = 0;
            if (close && std::sscanf(close + 1, " %c %ld", &state, &parent) == 2 && state != 'Z')
                children.emplace(pid_t(parent), pid_t(pid));
        }
        ::closedir(proc);
    }
    std::vector<pid_t> found;
    std::vector<pid_t> queue{root};
    for (size_t i = 0; i < queue.size(); ++i) {
        const auto [from, to] = children.equal_range(queue[i]);
        for (auto it = from; it != to; ++it) {
            found.push_back(it->second);
            queue.push_back(it->second);
        }
    }
    return found;
}

// Whether the process runs (it is there and has not ended).
inline bool running(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", long(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char line[1024];
    const ssize_t n = ::read(fd, line, sizeof line - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    line[n] = 0;
    const char *close = std::strrchr(line, ')');
    char state = 0;
    return close && std::sscanf(close + 1, " %c", &state) == 1 && state != 'Z';
}

// Sends SIGTERM to each, then SIGKILL to those still running after `graceMs`.
inline void end(const std::vector<pid_t> &pids, int graceMs = 500)
{
    for (const pid_t pid : pids)
        ::kill(pid, SIGTERM);
    for (int waited = 0; waited < graceMs; waited += 20) {
        if (std::none_of(pids.begin(), pids.end(), running))
            return;
        ::usleep(20 * 1000);
    }
    for (const pid_t pid : pids)
        ::kill(pid, SIGKILL);
}

// Once installed (first thing in main, on the main thread), SIGINT, SIGTERM and SIGHUP end every
// process below this one, remove the folders handed to `removeOnEnd`, and end this process with
// 128 + the signal. The handler only writes the signal to a pipe: a thread of its own does the
// rest, with the main thread held meanwhile (it would start the next program, or meet its sshd
// gone and end the program early).
class EndOnSignal {
public:
    static void install()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            int fds[2];
            if (::pipe2(fds, O_CLOEXEC) != 0) {
                std::perror("pipe");
                return;
            }
            pipeFd().store(fds[1]);
            const pthread_t main = ::pthread_self();
            struct sigaction hold {};
            hold.sa_handler = [](int) {
                for (;;)
                    ::pause();
            };
            sigemptyset(&hold.sa_mask);
            ::sigaction(SIGUSR2, &hold, nullptr);
            std::thread([in = fds[0], main] {
                unsigned char signal = 0;
                while (::read(in, &signal, 1) != 1) {
                }
                stopping().store(true);
                if (!::pthread_equal(::pthread_self(), main))
                    ::pthread_kill(main, SIGUSR2);
                static const char said[] = "stopped by a signal: ending the processes this benchmark started\n";
                [[maybe_unused]] const ssize_t n = ::write(2, said, sizeof said - 1);
                // Taken before any is ended: a session's sshd belongs to another parent once its
                // listener has gone. Programs started meanwhile are taken on the next pass.
                for (int pass = 0; pass < 10; ++pass) {
                    const std::vector<pid_t> running = descendants(::getpid());
                    if (running.empty())
                        break;
                    end(running);
                }
                {
                    std::lock_guard guard(lock());
                    for (const std::string &folder : folders()) {
                        std::error_code ignored;
                        std::filesystem::remove_all(folder, ignored);
                    }
                }
                ::_exit(128 + signal);
            }).detach();
            // Another thread meeting the session gone may throw where nothing catches it: it
            // waits for this thread's end instead of ending the program first.
            std::set_terminate([] {
                while (stopping().load())
                    ::pause();
                std::abort();
            });
            struct sigaction action {};
            action.sa_handler = [](int signal) {
                const unsigned char byte = static_cast<unsigned char>(signal);
                [[maybe_unused]] const ssize_t n = ::write(pipeFd().load(), &byte, 1);
            };
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESTART;
            for (const int signal : {SIGINT, SIGTERM, SIGHUP})
                ::sigaction(signal, &action, nullptr);
        });
    }
    // A temporary folder to remove when a signal ends the benchmark (its destructors do not run).
    static void removeOnEnd(const QString &folder)
    {
        std::lock_guard guard(lock());
        folders().push_back(folder.toStdString());
    }

private:
    static std::atomic<bool> &stopping()
    {
        static std::atomic<bool> flag{false};
        return flag;
    }
    static std::atomic<int> &pipeFd()
    {
        static std::atomic<int> fd{-1};
        return fd;
    }
    static std::mutex &lock()
    {
        static std::mutex m;
        return m;
    }
    static std::vector<std::string> &folders()
    {
        static std::vector<std::string> list;
        return list;
    }
};

} // namespace bench_children

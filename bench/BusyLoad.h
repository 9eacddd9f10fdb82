#pragma once

// A set load on the cores a benchmark runs on, the same for the peers it sets side by side: a
// number of processes that only spin, each free to run on any of the benchmark's cores (they
// inherit its affinity), started before the rounds and ended after them, so that every wake-up on
// a measured path waits for a core as it does on a busy machine. They end with the benchmark
// even when it is killed.

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace bench_load {

class BusyLoad {
public:
    explicit BusyLoad(int processes)
    {
        for (int i = 0; i < processes; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                m_pids.push_back(pid);
        }
    }
    ~BusyLoad()
    {
        for (const pid_t pid : m_pids)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : m_pids) {
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }
    BusyLoad(const BusyLoad &) = delete;
    BusyLoad &operator=(const BusyLoad &) = delete;
    int processes() const { return int(m_pids.size()); }

private:
    std::vector<pid_t> m_pids;
};

} // namespace bench_load

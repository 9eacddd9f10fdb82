#pragma once

// A disk that is full past a number of bytes, for the tests of what a failed write leaves: while
// it lives, no file of this process grows past the limit (writes beyond it fail as they do on a
// full disk, after writing what fits). Limits the whole process, so only for a test's own steps.

#include <csignal>

#include <sys/resource.h>

namespace testing_support {

class FullDisk {
public:
    explicit FullDisk(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_before);
        // Without this the process would be stopped by the signal a write past the limit sends.
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_before;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FullDisk()
    {
        setrlimit(RLIMIT_FSIZE, &m_before);
        std::signal(SIGXFSZ, m_signal);
    }
    FullDisk(const FullDisk &) = delete;
    FullDisk &operator=(const FullDisk &) = delete;

private:
    rlimit m_before{};
    void (*m_signal)(int) = nullptr;
};

} // namespace testing_support

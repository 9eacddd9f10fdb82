/*
 * InNamespace moves the calling thread into another network namespace and back, and
 * deviceCounters() reads a device's line of /proc from inside one.
 */
#include "Namespaces.h"

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

InNamespace::InNamespace(const std::string &path)
{
    m_own = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (m_own >= 0 && other >= 0)
        m_entered = ::setns(other, CLONE_NEWNET) == 0;
    // Kept across close(), which may overwrite the errno that the caller reads.
    const int error = errno;
    if (other >= 0)
        ::close(other);
    errno = error;
}

InNamespace::~InNamespace()
{
    if (m_entered)
        ::setns(m_own, CLONE_NEWNET);
    if (m_own >= 0)
        ::close(m_own);
}

DeviceCounters deviceCounters(const std::string &namespacePath, const std::string &device)
{
    DeviceCounters out;
    const InNamespace there(namespacePath);
    if (!there.ok())
        return out;
    // The thread's own view: /proc/net follows the process's first thread, not this one.
    std::ifstream dev("/proc/thread-self/net/dev");
    for (std::string line; std::getline(dev, line);) {
        const auto colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        // Names are padded with leading spaces; the colon itself ends the search, so a position is
        // always found.
        const auto start = line.find_first_not_of(' ');
        if (line.substr(start, colon - start) != device)
            continue;
        std::istringstream fields(line.substr(colon + 1));
        std::uint64_t v[16] = {};
        for (auto &x : v)
            fields >> x;
        // Eight receive columns come first, then eight for transmit; in each half, bytes, packets
        // and drops are columns 0, 1 and 3.
        out = {v[0], v[1], v[3], v[8], v[9], v[11], true};
        break;
    }
    return out;
}

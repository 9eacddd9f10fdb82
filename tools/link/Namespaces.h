#pragma once

// Network namespaces by their file (/var/run/netns/NAME, /proc/PID/ns/net): the calling thread
// enters one for a while, and the counters of a device in one.

#include <cstdint>
#include <string>

// While it lives, the calling thread is in the namespace of `path` (what it opens there stays
// there); back in its own after. ok() is false when it could not enter (errno says why).
class InNamespace {
public:
    explicit InNamespace(const std::string &path);
    ~InNamespace();
    InNamespace(const InNamespace &) = delete;
    InNamespace &operator=(const InNamespace &) = delete;
    bool ok() const { return m_entered; }

private:
    int m_own = -1;
    bool m_entered = false;
};

// What the kernel counted on a device (as /proc/net/dev gives it): frames it received from the
// device (for a tap, written into it) and sent to it (for a tap, given its reader), and those it
// dropped each way.
struct DeviceCounters {
    std::uint64_t rxBytes = 0, rxFrames = 0, rxDropped = 0;
    std::uint64_t txBytes = 0, txFrames = 0, txDropped = 0;
    bool found = false;
};
DeviceCounters deviceCounters(const std::string &namespacePath, const std::string &device);

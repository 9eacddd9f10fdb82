#pragma once

// The link between two network namespaces: a tap device in each, and this process carrying the
// frames between them through a LinkDirection each way. One thread, one process, no switch: a
// frame read from one tap is written to the other when the link lets it out.

#include "LinkCounters.h"
#include "LinkDirection.h"

#include <csignal>
#include <string>

class TapLink {
public:
    struct End {
        std::string namespacePath; // /var/run/netns/NAME or /proc/PID/ns/net
        std::string tap;           // made there, gone when the link ends
    };
    // The server's end and the client's; `down` carries server to client, `up` the other way.
    TapLink(End server, End client, LinkDirection::Settings down, LinkDirection::Settings up);
    ~TapLink();
    TapLink(const TapLink &) = delete;
    TapLink &operator=(const TapLink &) = delete;

    // Makes both taps; false with `why` when it could not.
    bool open(std::string *why);
    // Carries frames until `stop` is set (by a signal's handler), publishing its counters.
    void run(MappedCounters &counters, const volatile std::sig_atomic_t &stop);

private:
    End m_server, m_client;
    LinkDirection m_down, m_up;
    int m_serverFd = -1, m_clientFd = -1;
};

#pragma once

// A second daemon session on a server's SSH session, opened for one request and closed right
// after: relayed chat messages, agent sign-ins, plan limits. The main session carries the events.

#include "core/daemon/DaemonSessionProtocol.h"

#include <memory>
#include <mutex>

// Owns one side session and closes it exactly once, whichever of attach() and close() comes
// last. Both are safe from any thread and never wait for the close.
class SideConnection {
public:
    void attach(std::shared_ptr<DaemonSessionProtocol> session);
    void close();

private:
    std::mutex m_lock;
    std::shared_ptr<DaemonSessionProtocol> m_session;
    bool m_closed = false;
};

// The listener of a side session: its events, notifications and end are of no interest.
class QuietDaemonListener final : public DaemonListener {
public:
    void event(QString) override {}
    void notification(QString, QString) override {}
    void disconnected(QString) override {}
};

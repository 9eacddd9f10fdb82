/*
 * Picks the connector for logins: current() returns the one installed through setCurrent, or
 * libssh's if none is, using an atomic pointer that threads may share.
 */
#include "core/ssh/SshConnector.h"

#include <atomic>

// The libssh connector; defined in LibsshSession.cpp.
SshConnector &libsshConnector();

namespace {
std::atomic<SshConnector *> g_connector{nullptr};
}

SshConnector &SshConnector::current()
{
    if (auto *installed = g_connector.load())
        return *installed;
    return libsshConnector();
}

void SshConnector::setCurrent(SshConnector *connector)
{
    g_connector.store(connector);
}

SshConnector *SshConnector::installed()
{
    return g_connector.load();
}

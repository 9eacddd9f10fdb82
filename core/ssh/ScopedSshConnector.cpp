/*
 * Swaps in a connector and later restores the one it found, so nested objects must end in reverse
 * order.
 */
#include "core/ssh/ScopedSshConnector.h"

#include "core/ssh/SshConnector.h"

ScopedSshConnector::ScopedSshConnector(SshConnector &connector) : m_previous(SshConnector::installed())
{
    SshConnector::setCurrent(&connector);
}

ScopedSshConnector::~ScopedSshConnector()
{
    SshConnector::setCurrent(m_previous);
}

#include "connection/SideConnection.h"

void SideConnection::attach(std::shared_ptr<DaemonSessionProtocol> session)
{
    {
        std::lock_guard guard(m_lock);
        if (!m_closed) {
            m_session = std::move(session);
            return;
        }
    }
    // The caller finished first (time limit, cancellation): nobody will use this session.
    if (session)
        session->close();
}

void SideConnection::close()
{
    std::shared_ptr<DaemonSessionProtocol> session;
    {
        std::lock_guard guard(m_lock);
        m_closed = true;
        session = std::move(m_session);
    }
    if (session)
        session->close();
}

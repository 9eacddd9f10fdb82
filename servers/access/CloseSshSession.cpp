#include "servers/access/CloseSshSession.h"

#include "core/TaskHandle.h"
#include "core/ssh/SshSession.h"

void closeSshSession(std::shared_ptr<SshSession> session)
{
    if (!session)
        return;
    // A session's close never throws; startTask logs anything that escapes all the same.
    startTask("closing an SSH session", [session](TaskHandle) -> QCoro::Task<void> { co_await session->close(); });
}

// After this device is unlocked, a login that waited for it goes on.

#include "daemon/ServerConnection.h"

QCoro::Task<void> ServerConnection::macUnlocked()
{
    if (!m_waitingForUnlock || isPreview)
        co_return;
    lockedTries = 0;
    co_await connect(true);
}

/*
 * Brings a sign-in's server connection back up, holding a shared pointer to the server across both
 * awaits and logging failures instead of passing them on.
 */
#include "chat/screens/PlanSignInServer.h"

#include "core/Errors.h"
#include "core/Log.h"

QCoro::Task<void> keepSignInServerUp(std::shared_ptr<PlanSignInServer> server, bool aliveCheck)
{
    try {
        if (aliveCheck)
            co_await server->checkAlive();
        co_await server->connect();
    } catch (const std::exception &error) {
        qCInfo(lcChat) << "plan sign-in: reconnecting failed, the next request reports it:" << errorText(error);
    }
}

#include "agents/AgentUpdate.h"

#include "core/Errors.h"
#include "servers/ConnectionErrors.h"

AgentUpdate AgentUpdate::fromError(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const CoreError &e) {
        if (e.kind() == CoreError::Kind::daemonError) {
            if (e.text().contains(QLatin1String("chat is working")))
                return busy();
            if (e.text().contains(QLatin1String("is already being updated")))
                return alreadyUpdating();
        }
    } catch (...) {
    }
    return failed(describeConnectionError(error));
}

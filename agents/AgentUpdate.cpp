#include "agents/AgentUpdate.h"

#include "core/Errors.h"
#include "servers/ConnectionErrors.h"

namespace {
// The text of a daemon's error reply; none for every other failure.
std::optional<QString> daemonErrorText(const std::exception_ptr &error)
{
    if (!error)
        return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const CoreError &e) {
        if (e.kind() == CoreError::Kind::daemonError)
            return e.text();
        return std::nullopt;
    } catch (...) {
        // Any other failure is no refusal of the daemon's; it is worded like a connection's.
        return std::nullopt;
    }
}
} // namespace

AgentUpdate AgentUpdate::fromError(const std::exception_ptr &error)
{
    if (const auto text = daemonErrorText(error)) {
        if (text->contains(QLatin1String("chat is working")))
            return busy();
        if (text->contains(QLatin1String("is already being updated")))
            return alreadyUpdating();
    }
    return failed(describeConnectionError(error));
}

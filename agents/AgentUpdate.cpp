/*
 * Maps a failed agent update to a state and words each state for the person. Only a daemon's error
 * reply is searched for known refusals; other failures take the connection error's wording.
 */
#include "agents/AgentUpdate.h"

#include "core/Errors.h"
#include "servers/ConnectionErrors.h"

#include <QCoreApplication>

namespace {
// The text of a daemon's error reply; none for every other failure.
std::optional<QString> daemonErrorText(const std::exception_ptr &error)
{
    // Rethrowing a null pointer is undefined, so it is answered before the try.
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
        // The refusals are told apart by phrases in the daemon's text, so these must match its
        // wording exactly, including case.
        if (text->contains(QLatin1String("chat is working")))
            return busy();
        if (text->contains(QLatin1String("is already being updated")))
            return alreadyUpdating();
    }
    // Also reached by daemon errors that contain neither phrase.
    return failed(describeConnectionError(error));
}

std::optional<QString> AgentUpdate::message(const QString &name) const
{
    switch (kind) {
    case Kind::updating:
    case Kind::updated:
        return std::nullopt;
    case Kind::busy:
        return QCoreApplication::translate("AgentUpdate", "Wait for %1 to finish, then update.").arg(name);
    case Kind::alreadyUpdating:
        return QCoreApplication::translate("AgentUpdate", "%1 is already being updated.").arg(name);
    case Kind::failed:
        return failure;
    }
    // No case leads here; it covers a value outside the enum.
    return std::nullopt;
}

std::optional<QString> AgentUpdate::note(const std::optional<AgentUpdate> &state, const QString &name,
                                         const std::optional<QString> &installed)
{
    if (!state)
        return std::nullopt;
    if (state->is(Kind::updated)) {
        // Both versions must be known and equal: "1.4.0" installed and "1.4.0" after the update
        // gives the note, "1.5.0" after it gives none.
        if (state->version && installed && *state->version == *installed)
            return QCoreApplication::translate("AgentUpdate", "%1 is already on %2, the newest version.").arg(name, *installed);
        return std::nullopt;
    }
    return state->message(name);
}

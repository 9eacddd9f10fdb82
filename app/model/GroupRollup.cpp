/*
 * Builds the counts in one pass over the servers, sorting each chat into at most one count and
 * judging each server by its connection's state.
 */
#include "app/model/GroupRollup.h"

#include "app/model/AppModel.h"
#include "daemon/ServerConnection.h"

GroupRollup GroupRollup::make(const QList<Server> &servers, AppModel &app)
{
    GroupRollup rollup;
    for (const auto &server : servers) {
        const ServerConnection &connection = app.connection(server.id);
        for (const auto &chat : connection.sessions()) {
            // Approval is tested first: a chat that is both waiting and unread adds 1 to
            // `waiting`, nothing to `unread`, and can't set `unreadServer`.
            if (chat.status == SessionStatus::needsApproval) {
                ++rollup.waiting;
            } else if (chat.unread.value_or(false)) {
                ++rollup.unread;
                if (!rollup.unreadServer)
                    rollup.unreadServer = server.id;
            }
        }
        const bool recovers = connection.reconnecting() || connection.quietFailure() || connection.waitingForUnlock();
        if (connection.state().is(ServerConnection::State::Kind::failed) && !recovers)
            ++rollup.problems;
    }
    return rollup;
}

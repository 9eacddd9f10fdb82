/*
 * Sums up the chats and connections of a group's servers, then turns the sums into header marks.
 * GroupRollup::make() does the counting in one pass over the servers, and RollupMarks::make()
 * takes the finished counts and needs the store only to check the tint's server.
 */
#include "app/sidebar/GroupRollup.h"

#include "app/model/AppModel.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"

#include <QCoreApplication>

GroupRollup GroupRollup::make(const QList<Server> &servers, AppModel &app)
{
    GroupRollup rollup;
    for (const Server &server : servers) {
        const ServerConnection &connection = app.connection(server.id);
        for (const SessionInfo &chat : connection.sessions()) {
            // A chat counts once, and waiting wins over unread. If server A has one unread chat
            // that needs approval and B has two plain unread ones, the result is waiting 1, unread
            // 2 and unreadServer B.
            if (chat.status == SessionStatus::needsApproval) {
                ++rollup.waiting;
            } else if (chat.unread.value_or(false)) {
                ++rollup.unread;
                if (!rollup.unreadServer)
                    rollup.unreadServer = server.id;
            }
        }
        if (connection.state().is(ServerConnection::State::Kind::failed) && !connection.reconnecting()
            && !connection.quietFailure() && !connection.waitingForUnlock())
            ++rollup.problems;
    }
    return rollup;
}

namespace RollupMarks {

namespace {
QString label(const char *text, int n)
{
    return QCoreApplication::translate("GroupRollupMarks", text).arg(n);
}
} // namespace

QList<RollupMark> make(const GroupRollup &rollup, const ServerStore &store)
{
    // A lone item is shown by its symbol alone: 1 gives an empty text, 3 gives "3". The
    // accessibility label still states the number.
    const auto count = [](int n) { return n >= 2 ? QString::number(n) : QString(); };
    QList<RollupMark> marks;
    if (rollup.waiting >= 1)
        marks << RollupMark{QStringLiteral("waiting"), QStringLiteral("hand.raised.fill"),
                            QStringLiteral("orange"),  std::nullopt,
                            count(rollup.waiting),     label("%1 waiting for you", rollup.waiting)};
    if (rollup.unread >= 1) {
        std::optional<QUuid> tint;
        // A server removed since the count leaves the tint empty, though the colour word stays
        // "tint".
        if (rollup.unreadServer && store.server(*rollup.unreadServer))
            tint = rollup.unreadServer;
        marks << RollupMark{QStringLiteral("unread"), QStringLiteral("bubble.left.fill"), QStringLiteral("tint"), tint,
                            count(rollup.unread),     label("%1 unread", rollup.unread)};
    }
    if (rollup.problems >= 1)
        marks << RollupMark{QStringLiteral("problems"), QStringLiteral("exclamationmark.triangle.fill"),
                            QStringLiteral("orange"),   std::nullopt,
                            count(rollup.problems),     label("%1 not reachable", rollup.problems)};
    return marks;
}

QString matchingText(int count)
{
    return QCoreApplication::translate("GroupHeader", "%1 matching").arg(count);
}

} // namespace RollupMarks

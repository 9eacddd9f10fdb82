#pragma once

// What a folded server group sums up in its header: how many chats wait for the user, how many
// are unread (and the first server with one), and how many servers cannot be reached; and the
// marks the header draws for those counts.

#include "servers/Server.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class AppModel;
class ServerStore;

struct GroupRollup {
    int waiting = 0;
    int unread = 0;
    std::optional<QUuid> unreadServer;
    int problems = 0;

    // Over the servers in order (each server's connection made when missing), over each one's
    // current chats: needing approval counts as waiting, else unread counts as unread; a failed
    // server that is neither reconnecting, nor off this network, nor waiting for an unlock counts
    // as a problem.
    static GroupRollup make(const QList<Server> &servers, AppModel &app);

    bool operator==(const GroupRollup &) const = default;
};

// One mark of a folded group's header.
struct RollupMark {
    // "waiting", "unread" or "problems".
    QString kind;
    QString symbol;
    // "orange", or "tint" (for unread: the first unread server's colour when it is still saved).
    QString color;
    std::optional<QUuid> tintServer;
    // The count shown beside the symbol: empty for 1.
    QString count;
    QString accessibilityLabel;
    bool operator==(const RollupMark &) const = default;
};

namespace RollupMarks {
// The marks of the counts of at least 1, in the order waiting, unread, problems.
QList<RollupMark> make(const GroupRollup &rollup, const ServerStore &store);
// "3 matching", the number of a folded group's servers that the tag filter lets through.
QString matchingText(int count);
} // namespace RollupMarks

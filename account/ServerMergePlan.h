#pragma once

// What a sync run does with saved servers on both sides: this device's list against the account's
// servers, read with the ledger's ids. A pure plan; the servers step carries it out. The same
// server may stand on both sides under different ids (matched by host, port and user), and one
// server may name another as its relay.

#include "servers/Server.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QUuid>

#include <utility>

class SyncAccount;

struct ServerMergePlan {
    // Deleted here and still in the account, in ascending order of their UUID text.
    QList<QUuid> deleteFromAccount;
    // To store in the account: the servers changed here, then the new ones (a matched new one
    // only as the account's record, when merging it changed that record).
    QList<Server> sendToAccount;
    // Deleted on another device.
    QList<Server> removeHere;
    // Added here for a machine the account holds under another id: (this device's, the account's).
    QList<std::pair<Server, Server>> replaceHere;
    // The account once the deletes and sends are done.
    QHash<QUuid, Server> accountAfter;
};

ServerMergePlan serverMergePlan(const QList<Server> &local, QHash<QUuid, Server> account, const QSet<QUuid> &seen,
                                const QSet<QUuid> &puts, const QSet<QUuid> &deletes);

// The account's "server" items as records; of two items for one UUID in different letter case,
// the upper-case one wins. Unreadable items are skipped.
QHash<QUuid, Server> accountServers(const SyncAccount &account);
// Each key's upper-case UUID text.
QStringList uuidTexts(const QHash<QUuid, Server> &table);

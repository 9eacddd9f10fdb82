// The servers step: this device's saved servers against the account's "server" items, through
// the merge plan. Everything owed to the account is sent first; only then does this device change,
// so a run whose send fails changes nothing here.

#include "account/SendWindow.h"
#include "account/SyncedKind.h"
#include "account/ServerMergePlan.h"
#include "account/SyncSteps.h"

#include "core/Json.h"
#include "core/sync/SyncAccount.h"
#include "servers/ServerStore.h"

using namespace sync_steps;

namespace {

QCoro::Task<void> syncServers(QPointer<SyncService> sync, std::shared_ptr<SyncAccount> account, SyncStores stores)
{
    const QHash<QUuid, Server> inAccount = accountServers(*account);
    Unreadable unreadable(SyncKind::server);
    for (const SyncItem &item : account->items(kindText(SyncKind::server)))
        if (const auto id = parseUuid(item.id); id && !inAccount.contains(*id) && !SyncedServer::fromBody(item.body))
            unreadable.skip(uuidText(*id));
    const Snapshot before = snapshot(sync->ledger(), SyncKind::server);
    const QSet<QUuid> puts = uuidSet(before.puts);
    // A server whose item does not read is left as it is here, unless it changed here.
    QList<Server> local = stores.get<ServerStore>()->servers();
    local.removeIf([&](const Server &s) { return unreadable.contains(uuidText(s.id)) && !puts.contains(s.id); });
    // One changed here is sent over the item, as if the account never held it.
    QSet<QUuid> seen = uuidSet(before.seen);
    for (const QString &id : unreadable.ids())
        seen.remove(*parseUuid(id));
    const ServerMergePlan plan = serverMergePlan(local, inAccount, seen, puts, uuidSet(before.deletes));
    SendWindow sends(sync, account);
    for (const QUuid &id : plan.deleteFromAccount)
        co_await sends.add(SyncChange::remove(), SyncKind::server, uuidText(id));
    for (const Server &server : plan.sendToAccount)
        co_await sends.add(SyncChange::put(syncedServer(server).toBody()), SyncKind::server, uuidText(server.id));
    co_await sends.finish();

    for (const Server &server : plan.removeHere)
        stores.removeServer(server);
    for (const auto &[mine, adopted] : plan.replaceHere)
        stores.adoptServer(mine, adopted);
    for (const Server &server : plan.accountAfter)
        stores.applyServer(server);
    const QStringList ids = uuidTexts(plan.accountAfter);
    finish(*sync, SyncKind::server, QSet<QString>(ids.begin(), ids.end()), before, unreadable);
}

} // namespace

static SyncService::Step serverItemsStep(SyncStores stores)
{
    return [stores](SyncService &sync, std::shared_ptr<SyncAccount> account) {
        return syncServers(QPointer<SyncService>(&sync), std::move(account), stores);
    };
}

// A server's own changes reach the outbox through the app model, which saves, replaces and removes
// servers together with their connections (`app/model/ServerOperations.cpp`).
extern const SyncedKind serverItems{
    "servers",
    [](const SyncStores &stores) { return bool(stores.get<ServerStore>()); },
    serverItemsStep,
    nullptr,
    [](const SyncStores &stores, const JoinAccount &account) -> std::optional<JoinCount> {
        return JoinCount{0, serversMissingFrom(stores.get<ServerStore>()->servers(), account.servers()).size(), "server",
                         "servers"};
    },
};

/*
 * Wires each synced kind into the service and gives its step a common frame. A step takes a
 * snapshot of the ledger first, passes its outgoing changes through send, and calls finish last,
 * which settles the ledger against that snapshot. Installing walks the synced kinds and skips
 * those whose stores were not handed in.
 */
#include "account/SyncSteps.h"

#include "account/SyncKinds.h"

#include "core/Log.h"
#include "core/sync/SyncAccount.h"

#include <algorithm>

namespace sync_steps {

Snapshot snapshot(const Ledger &ledger, SyncKind kind)
{
    return {Ledger::ids(kind, ledger.seen), Ledger::ids(kind, ledger.puts), Ledger::ids(kind, ledger.deletes)};
}

void Unreadable::skip(const QString &id)
{
    if (!m_ids.contains(id))
        qCWarning(lcSync, "skipped an account item that does not read: %s %s", qUtf8Printable(kindText(m_kind)),
                  qUtf8Printable(id));
    m_ids.insert(id);
}

void finish(SyncService &sync, SyncKind kind, const QSet<QString> &accountIds, const Snapshot &snapshot,
            const Unreadable &unreadable)
{
    Ledger &ledger = sync.ledger();
    const QString key = kindText(kind);
    QSet<QString> seen = accountIds;
    // With a alone in the snapshot's seen set and a and b unreadable now, a is kept as seen while
    // b is not recorded.
    for (const QString &id : unreadable.ids())
        if (snapshot.seen.contains(id))
            seen.insert(id);
    ledger.seen.insert(key, seen);
    // Subtracting instead of clearing keeps later notes: a pending at the start and a, b pending
    // now leaves b.
    if (const auto puts = ledger.puts.find(key); puts != ledger.puts.end())
        puts->subtract(snapshot.puts);
    if (const auto deletes = ledger.deletes.find(key); deletes != ledger.deletes.end())
        deletes->subtract(snapshot.deletes);
    sync.saveLedger();
}

QCoro::Task<void> send(QPointer<SyncService> sync, SyncChange change, SyncKind kind, QString id,
                       std::shared_ptr<SyncAccount> account)
{
    if (!sync)
        throw SignedOutHere();
    co_await sync->send(std::move(change), kind, std::move(id), std::move(account));
    // The service can be destroyed while the coroutine is suspended, so the pointer is tested
    // again before the caller goes on using it.
    if (!sync)
        throw SignedOutHere();
}

QStringList sorted(const QSet<QString> &ids)
{
    QStringList out(ids.begin(), ids.end());
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<QByteArray> settingBody(const SyncAccount &account, const QString &id)
{
    for (const SyncItem &item : account.items(kindText(SyncKind::setting)))
        if (item.id == id)
            return item.body;
    return std::nullopt;
}

} // namespace sync_steps

void installSyncSteps(SyncService &sync, const SyncStores &stores)
{
    for (const SyncedKind *kind : syncedKinds()) {
        if (!kind->takes(stores))
            continue;
        sync.setStep(QString::fromLatin1(kind->stepName), kind->step(stores));
        if (kind->watch)
            kind->watch(sync, stores);
    }
    installJoinCounts(sync, stores);
}

void installJoinCounts(SyncService &sync, const SyncStores &stores)
{
    // The stores are captured by value because the callback outlives the reference; the objects
    // they point to must outlive the callback.
    sync.joinCounts = [stores](const JoinAccount &account) {
        JoinCounts counts;
        for (const SyncedKind *kind : syncedKinds())
            if (kind->count && kind->takes(stores))
                if (const auto count = kind->count(stores, account))
                    counts.add(*count);
        return counts;
    };
}

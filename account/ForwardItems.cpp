// The forwards step: the saved port forwards against the account's "forward" items, the later
// edit winning for a forward still owed to the account. Running forwards follow: one removed
// elsewhere stops, one whose record changed restarts, and the tunnel serves the current ones.

#include "account/DatedItems.h"
#include "account/SyncedKind.h"

#include "forwards/ForwardLibrary.h"

using namespace sync_steps;

namespace {

// Both ways of failing, a body that does not decode and a DecodeError from its fields, end as
// none. mirrorDated then marks the item unreadable and leaves the local forward alone unless a put
// is pending for it.
std::optional<SavedForward> forwardFromBody(const QByteArray &body, const QUuid &id)
{
    const auto object = decodeSyncedBody(body);
    if (!object)
        return std::nullopt;
    try {
        return SavedForward::fromSyncBody(*object, id);
    } catch (const DecodeError &) {
        return std::nullopt;
    }
}

// The tunnel's served forwards follow the library's changes on their own.
QCoro::Task<void> syncForwards(QPointer<SyncService> sync, std::shared_ptr<SyncAccount> account, DatedKind<SavedForward> kind)
{
    co_await mirrorDated(sync, std::move(account), std::move(kind));
}

} // namespace

static SyncService::Step forwardItemsStep(SyncStores stores)
{
    ForwardLibrary *library = stores.get<ForwardLibrary>();
    // The members are filled by position, so their order must follow DatedKind.
    DatedKind<SavedForward> kind{
        SyncKind::forward,
        forwardFromBody,
        [](const SavedForward &forward) { return forward.syncBody(); },
        [library] { return library->forwards(); },
        [library](const QUuid &id) { return library->forward(id); },
        [](const SavedForward &forward) { return forward.updatedAt.secondsSinceReferenceDate; },
        [library, stop = stores.stopForward](const SavedForward &forward) {
            // The forward is stopped before its record goes, so it does not run on without a saved
            // one. The callback may be unset, and the record is removed all the same.
            if (stop)
                stop(forward.id);
            library->applyRemoteRemoval(forward.id);
        },
        [library, restart = stores.restartForward](const QList<DatedKind<SavedForward>::Applied> &applied) {
            for (const auto &[forward, before] : applied) {
                // The library takes the new record before the restart, so that anything reading it
                // there finds the current values.
                library->applyRemote(forward);
                // before is empty for a forward new to this device, which is therefore saved
                // without being handed to restart.
                if (before && restart)
                    restart(forward);
            }
        },
    };
    // Each run gets its own copy of kind, so the coroutine still owns these functions after it
    // suspends.
    return [kind](SyncService &sync, std::shared_ptr<SyncAccount> account) {
        return syncForwards(QPointer<SyncService>(&sync), std::move(account), kind);
    };
}

static void reportForward(SyncService &sync, const ForwardChange &change)
{
    // A saved change carries the whole forward and its id; for a removal the id is read from
    // change.id.
    if (change.kind == ForwardChange::Kind::saved)
        sync.queue(SyncKind::forward, uuidText(change.forward.id),
                   SyncChange::put(toSyncedKeys(change.forward.syncBody()).toObject()));
    else
        sync.queue(SyncKind::forward, uuidText(change.id), SyncChange::remove());
}

extern const SyncedKind forwardItems{
    "forwards",
    [](const SyncStores &stores) { return bool(stores.get<ForwardLibrary>()); },
    forwardItemsStep,
    [](SyncService &sync, const SyncStores &stores) {
        reportChanges(stores.get<ForwardLibrary>()->onChange, sync, reportForward);
    },
    [](const SyncStores &stores, const JoinAccount &account) -> std::optional<JoinCount> {
        QList<QUuid> local;
        for (const SavedForward &forward : stores.get<ForwardLibrary>()->forwards())
            local << forward.id;
        // Local ids are UUIDs and item ids are text, so the account's are converted before
        // comparing. The 5 is the place in the joined summary.
        return JoinCount{5, missingFrom(local, uuidSet(account.ids(SyncKind::forward))).size(), "port forward", "port forwards"};
    },
};

#pragma once

// What one synced kind is to account sync, all in one descriptor: the name of its step (as the
// run's trace, the account page and the diagnostics show it), whether the stores handed in hold
// what its step needs, the step itself, how its store's changes reach the outbox, and what the
// join question counts of it. Each kind defines its descriptor beside its step, in its items file
// (`account/<Kind>Items.cpp`); `account/SyncKinds.cpp` lists them in the order a run takes them.

#include "account/JoinCounts.h"
#include "account/SyncService.h"
#include "account/SyncStores.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <utility>

struct SyncedKind {
    const char *stepName;
    bool (*takes)(const SyncStores &stores);
    SyncService::Step (*step)(SyncStores stores);
    // Hooks the store's change reports to the engine's outbox; none: its changes are reported
    // elsewhere (or it has none of its own).
    void (*watch)(SyncService &sync, const SyncStores &stores) = nullptr;
    // What this device holds of the kind that the account lacks, as the join question counts it;
    // none: the question does not count the kind.
    std::optional<JoinCount> (*count)(const SyncStores &stores, const JoinAccount &account) = nullptr;
};

// Puts `report` in front of what a store's change hook already does: each change the store
// reports goes to the engine (while it exists), then to the hook as before.
template <typename Change>
void reportChanges(std::function<void(const Change &)> &hook, SyncService &sync,
                   void (*report)(SyncService &sync, const Change &change))
{
    hook = [engine = QPointer<SyncService>(&sync), report, then = std::move(hook)](const Change &change) {
        if (engine)
            report(*engine, change);
        if (then)
            then(change);
    };
}

#pragma once

// What one synced kind is to a sync run: the name of its step (as the run's trace, the account
// page and the diagnostics show it), whether the stores handed in hold what its step needs, and
// the step itself. Each kind defines its descriptor beside its step, in its items file
// (`account/<Kind>Items.cpp`); `account/SyncKinds.cpp` lists them in the order a run takes them.

#include "account/SyncService.h"
#include "account/SyncStores.h"

struct SyncedKind {
    const char *stepName;
    bool (*takes)(const SyncStores &stores);
    SyncService::Step (*step)(SyncStores stores);
};

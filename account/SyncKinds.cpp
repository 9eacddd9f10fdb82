#include "account/SyncKinds.h"

// The registration list: one line per kind, in the order a run takes them. Each name is the
// descriptor its items file defines.
#define VANTLE_SYNCED_KINDS(KIND) \
    KIND(serverItems)             \
    KIND(passwordItems)           \
    KIND(apiKeyItems)             \
    KIND(sshKeyItems)             \
    KIND(snippetItems)            \
    KIND(forwardItems)            \
    KIND(connectionItems)         \
    KIND(chatLookItems)           \
    KIND(noticeItems)             \
    KIND(usageBarItems)

#define VANTLE_DECLARE_KIND(name) extern const SyncedKind name;
VANTLE_SYNCED_KINDS(VANTLE_DECLARE_KIND)
#undef VANTLE_DECLARE_KIND

namespace {
#define VANTLE_LIST_KIND(name) &name,
const SyncedKind *const registeredKinds[] = {VANTLE_SYNCED_KINDS(VANTLE_LIST_KIND)};
#undef VANTLE_LIST_KIND
} // namespace

std::span<const SyncedKind *const> syncedKinds()
{
    return registeredKinds;
}

// The SSH keys step: the user's key list ("ssh_key" items; only a key's public description and
// the devices holding its private half travel, never a private half), then what each server's
// last access check found ("server_access" items, the newer check winning).

#include "account/SendWindow.h"
#include "account/SyncedKind.h"
#include "account/SyncSteps.h"

#include "core/Json.h"
#include "core/sync/SyncAccount.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"

#include <algorithm>

using namespace sync_steps;

namespace {

// The device holding a key's private half names itself among the key's holders.
ManagedKey withThisDevice(ManagedKey key, const std::optional<QString> &deviceID, const SshKeyLibrary &library)
{
    // The last test keeps the device from being listed twice. It also lets a key that already
    // names this device come back unchanged, which the comparison in syncSshKeys relies on to skip
    // a needless send.
    if (deviceID && library.held().contains(key.fingerprint) && !key.privateOn.contains(*deviceID))
        key.privateOn.append(*deviceID);
    return key;
}

// Works in two passes: first the checks this device still owes the account go out, then the
// account's checks are offered to the library, which decides whether each one is taken.
QCoro::Task<void> syncServerAccess(QPointer<SyncService> sync, std::shared_ptr<SyncAccount> account, SyncStores stores)
{
    SshKeyLibrary &library = *stores.get<SshKeyLibrary>();
    const Snapshot before = snapshot(sync->ledger(), SyncKind::serverAccess);
    SendWindow sends(sync, account);
    for (const QString &id : sorted(before.puts)) {
        const auto server = parseUuid(id);
        // An id that is no UUID, or a server without a recorded check, leaves nothing to send.
        if (!server)
            continue;
        const auto record = library.access().find(*server);
        if (record == library.access().cend())
            continue;
        // The body is built from the library's present record, so a check made since the change
        // was queued is the one that goes out.
        const QByteArray body = SyncedServerAccess{record->checkedAt, record->logins}.encode();
        co_await sends.add(SyncChange::putJSON(body), SyncKind::serverAccess, id);
    }
    co_await sends.finish();

    QSet<QString> listed;
    Unreadable unreadable(SyncKind::serverAccess);
    for (const SyncItem &item : account->items(kindText(SyncKind::serverAccess))) {
        // Noted before the checks below, so an item for a server unknown here, or one that can't
        // be read, still counts as present in the account when finish runs.
        listed.insert(item.id);
        const auto server = parseUuid(item.id);
        if (!server || !stores.get<ServerStore>() || !stores.get<ServerStore>()->server(*server))
            continue;
        const auto record = SyncedServerAccess::decode(item.body);
        if (!record) {
            unreadable.skip(item.id);
            continue;
        }
        // A reconnect is asked for only when the library reports that it took the synced check, so
        // an item that changes nothing disturbs no connection.
        if (library.applySyncedAccess(*server, ServerAccess{record->checkedAt, record->logins}) && stores.reconnect)
            stores.reconnect(*server);
    }
    finish(*sync, SyncKind::serverAccess, listed, before, unreadable);
}

// inAccount starts as the keys read from the account and is edited along with each send, so that
// by the end it is the list the library should hold.
QCoro::Task<void> syncSshKeys(QPointer<SyncService> sync, std::shared_ptr<SyncAccount> account, SyncStores stores)
{
    SshKeyLibrary &library = *stores.get<SshKeyLibrary>();
    const std::optional<QString> deviceID = sync->thisDeviceID();
    QHash<QString, ManagedKey> inAccount;
    Unreadable unreadable(SyncKind::sshKey);
    for (const SyncItem &item : account->items(kindText(SyncKind::sshKey))) {
        if (const auto key = sshKeyFromBody(item.body))
            inAccount.insert(item.id, *key);
        else
            unreadable.skip(item.id);
    }
    const Snapshot before = snapshot(sync->ledger(), SyncKind::sshKey);

    SendWindow sends(sync, account);
    // Removals go first and leave inAccount too; otherwise applySyncedKeys would bring the key
    // back to this device.
    for (const QString &id : sorted(before.deletes)) {
        if (!inAccount.contains(id))
            continue;
        co_await sends.add(SyncChange::remove(), SyncKind::sshKey, id);
        inAccount.remove(id);
    }
    // A list of its own, since applySyncedRemoval changes the library while the loop is running.
    const QList<ManagedKey> local = library.keys();
    for (const ManagedKey &key : local) {
        const QString &id = key.fingerprint;
        std::optional<ManagedKey> candidate;
        // The account has an item for this key that can't be read here. Without an edit of its own
        // to send, this device leaves that item alone.
        if (unreadable.contains(id) && !inAccount.contains(id) && !before.puts.contains(id))
            continue;
        if (const auto theirs = inAccount.find(id); theirs != inAccount.end()) {
            // A pending local edit wins over the account's copy; either way this device is added
            // if it holds the private half. If the account lists A and this device B is a holder,
            // the candidate lists A and B and is sent. If B was already listed, the two are equal
            // and nothing goes out.
            candidate = withThisDevice(before.puts.contains(id) ? key : *theirs, deviceID, library);
            if (*candidate == *theirs)
                continue;
        } else if (before.seen.contains(id) && !library.held().contains(id) && !unreadable.contains(id)) {
            // Reached when the key was seen in the account earlier, is gone from it now and has no
            // private half here.
            library.applySyncedRemoval(id); // removed on another device
            continue;
        } else {
            // New here, or held here: a key whose private half is on this device stays listed.
            candidate = withThisDevice(key, deviceID, library);
        }
        co_await sends.add(SyncChange::put(sshKeyBody(*candidate)), SyncKind::sshKey, id);
        // Keeps the key just sent in the list that applySyncedKeys gets below.
        inAccount.insert(id, *candidate);
    }
    co_await sends.finish();
    library.applySyncedKeys(inAccount.values());
    finish(*sync, SyncKind::sshKey, QSet<QString>(inAccount.keyBegin(), inAccount.keyEnd()), before, unreadable);

    // Runs after the keys are finished, so a failure thrown above leaves the access checks for a
    // later run.
    co_await syncServerAccess(sync, account, stores);
}

} // namespace

static SyncService::Step sshKeyItemsStep(SyncStores stores)
{
    return [stores](SyncService &sync, std::shared_ptr<SyncAccount> account) {
        return syncSshKeys(QPointer<SyncService>(&sync), std::move(account), stores);
    };
}

static void reportSshKey(SyncService &sync, const SshKeyChange &change)
{
    switch (change.kind) {
    case SshKeyChange::Kind::saved:
        sync.queue(SyncKind::sshKey, change.key.fingerprint, SyncChange::put(sshKeyBody(change.key)));
        break;
    case SshKeyChange::Kind::removed:
        sync.queue(SyncKind::sshKey, change.key.fingerprint, SyncChange::remove());
        break;
    case SshKeyChange::Kind::access:
        // An access check goes under its own kind with the server's id, not the key's fingerprint.
        sync.queue(SyncKind::serverAccess, uuidText(change.serverID),
                   SyncChange::putJSON(SyncedServerAccess{change.access.checkedAt, change.access.logins}.encode()));
        break;
    }
}

// The keys the join question counts: this device's own key stays out, as nothing to carry over.
static QStringList countedKeys(const SshKeyLibrary &library)
{
    const auto &keys = library.keys();
    const auto &held = library.held();
    // Finds the first key of the device kind whose private half is held here. A device key listed
    // from another computer doesn't match, so it is still counted.
    const auto own = std::find_if(keys.cbegin(), keys.cend(), [&](const ManagedKey &k) {
        return k.kind == ManagedKey::Kind::device && held.contains(k.fingerprint);
    });
    QStringList out;
    // With no such key, all fingerprints are counted.
    for (const ManagedKey &k : keys)
        if (own == keys.cend() || k.fingerprint != own->fingerprint)
            out << k.fingerprint;
    return out;
}

extern const SyncedKind sshKeyItems{
    "SSH keys",
    [](const SyncStores &stores) { return bool(stores.get<SshKeyLibrary>()); },
    sshKeyItemsStep,
    [](SyncService &sync, const SyncStores &stores) { reportChanges(stores.get<SshKeyLibrary>()->onChange, sync, reportSshKey); },
    [](const SyncStores &stores, const JoinAccount &account) -> std::optional<JoinCount> {
        const QStringList local = countedKeys(*stores.get<SshKeyLibrary>());
        return JoinCount{3, missingFrom(local, account.ids(SyncKind::sshKey)).size(), "SSH key", "SSH keys"};
    },
};

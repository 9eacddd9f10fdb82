// The passwords step: the "server_passwords" setting (whether this device saves server passwords
// at all), then one "password" item per server holding its saved SSH and sudo passwords. The
// passwords travel only inside the items' sealed bodies and land only in the password vault.

#include "account/SendWindow.h"
#include "account/SyncedKind.h"
#include "account/SyncSteps.h"

#include "core/Errors.h"
#include "core/Json.h"
#include "core/sync/SyncAccount.h"
#include "servers/ServerStore.h"
#include "servers/access/ServerPasswords.h"

#include <QJsonDocument>

using namespace sync_steps;

namespace {

const QString settingID = QStringLiteral("server_passwords");

// Both fields must be present as strings. An empty string is accepted, while a missing or
// non-string field makes the item count as unreadable.
std::optional<SavedPassword> readPassword(const QByteArray &body)
{
    const auto object = decodeSyncedBody(body);
    if (!object)
        return std::nullopt;
    const QJsonValue ssh = object->value(QLatin1String("ssh"));
    const QJsonValue sudo = object->value(QLatin1String("sudo"));
    if (!ssh.isString() || !sudo.isString())
        return std::nullopt;
    return SavedPassword{ssh.toString(), sudo.toString()};
}

// Turns a throwing vault read into nullopt, so that one unreadable password does not end the run
// for the others.
std::optional<SavedPassword> readLocal(ServerPasswords &passwords, const QUuid &id)
{
    try {
        return passwords.read(id);
    } catch (const std::exception &) {
        return std::nullopt; // unreadable here: neither sent nor removed
    }
}

// `inAccount` starts as the account's readable passwords and follows each delete and put as it is
// handed to the window, so after the sends it describes what the account should hold. The
// account's passwords are applied here only after every send came back.
QCoro::Task<void> syncPasswords(QPointer<SyncService> sync, std::shared_ptr<SyncAccount> account, SyncStores stores)
{
    ServerPasswords &passwords = *stores.get<ServerPasswords>();

    // The switch first: a change made here and not yet confirmed goes out, else the account's
    // value is taken.
    if (Ledger::ids(SyncKind::setting, sync->ledger().puts).contains(settingID)) {
        co_await send(sync, SyncChange::put(SyncedPasswordSetting{passwords.enabled()}.toBody()), SyncKind::setting, settingID,
                      account);
    } else if (const auto body = settingBody(*account, settingID)) {
        if (const auto setting = SyncedPasswordSetting::fromBody(*body))
            passwords.applySyncedEnabled(setting->enabled);
    }

    QHash<QUuid, SavedPassword> inAccount;
    Unreadable unreadable(SyncKind::password);
    // Item ids that differ only in letter case parse to one UUID. An id is therefore reported
    // unreadable only after all items are read, and only if none of its items could be read.
    QSet<QUuid> broken;
    for (const SyncItem &item : account->items(kindText(SyncKind::password))) {
        const auto id = parseUuid(item.id);
        if (!id)
            continue;
        if (const auto record = readPassword(item.body))
            inAccount.insert(*id, *record);
        else
            broken.insert(*id);
    }
    for (const QUuid &id : broken)
        if (!inAccount.contains(id))
            unreadable.skip(uuidText(id));
    const Snapshot before = snapshot(sync->ledger(), SyncKind::password);
    const QSet<QUuid> seen = uuidSet(before.seen);
    const QSet<QUuid> puts = uuidSet(before.puts);

    SendWindow sends(sync, account);
    for (const QString &text : sorted(before.deletes)) {
        const auto id = parseUuid(text);
        if (!id || !inAccount.contains(*id))
            continue;
        co_await sends.add(SyncChange::remove(), SyncKind::password, uuidText(*id));
        // Dropping the id here keeps the last loop from writing the deleted password back into the
        // vault.
        inAccount.remove(*id);
    }

    // Iterating over a local set lets `removeStored` change the vault inside the loop without
    // disturbing the iteration.
    const QSet<QUuid> saved = passwords.saved();
    for (const QUuid &id : saved) {
        // An item that does not read stands for the account's copy: kept here, or overwritten
        // by a change owed to the account.
        const bool held = inAccount.contains(id) || unreadable.contains(uuidText(id));
        // The account's copy stands unless a put is owed from here. A readable copy reaches the
        // vault in the last loop; an unreadable one leaves the local password alone.
        if (held && !puts.contains(id))
            continue;
        // Gone from the account but once known to be there means deleted elsewhere. `puts` is not
        // consulted, so that delete wins even over a change still owed from here. An id not in
        // `seen` is new and falls through to be sent.
        if (!held && seen.contains(id)) {
            passwords.removeStored(id); // removed on another device
            continue;
        }
        const auto record = readLocal(passwords, id);
        if (!record)
            continue;
        co_await sends.add(SyncChange::put(passwordBody(*record)), SyncKind::password, uuidText(id));
        inAccount.insert(id, *record);
    }
    // Rethrows the first failed send, so after a failure no account password is applied and the
    // closing `finish` call below is not reached.
    co_await sends.finish();

    QSet<QString> ids;
    for (auto it = inAccount.cbegin(); it != inAccount.cend(); ++it) {
        // Collected before the server check, so a password whose server does not exist on this
        // device still counts as an id in the account, although it is not stored here.
        ids.insert(uuidText(it.key()));
        if (!stores.get<ServerStore>()->server(it.key()))
            continue;
        // Reconnects only when `applySynced` returns true, and `reconnect` may be unset.
        if (passwords.applySynced(it.value(), it.key()) && stores.reconnect)
            stores.reconnect(it.key());
    }
    finish(*sync, SyncKind::password, ids, before, unreadable);
}

} // namespace

static SyncService::Step passwordItemsStep(SyncStores stores)
{
    return [stores](SyncService &sync, std::shared_ptr<SyncAccount> account) {
        return syncPasswords(QPointer<SyncService>(&sync), std::move(account), stores);
    };
}

// Queues each local change under the same ids the step uses: the server's UUID text for a
// password, and the value of `settingID` for the switch. With a different id the step's check of
// `puts` would miss a pending switch change and take the account's value over it.
static void reportPassword(SyncService &sync, const PasswordChange &change)
{
    switch (change.kind) {
    case PasswordChange::Kind::saved:
        sync.queue(SyncKind::password, uuidText(change.serverID), SyncChange::put(passwordBody(change.password)));
        break;
    case PasswordChange::Kind::forgotten:
        sync.queue(SyncKind::password, uuidText(change.serverID), SyncChange::remove());
        break;
    case PasswordChange::Kind::enabled:
        sync.queue(SyncKind::setting, QStringLiteral("server_passwords"),
                   SyncChange::put(SyncedPasswordSetting{change.enabled}.toBody()));
        break;
    }
}

// The first function requires both stores because the functions after it dereference them without
// checking.
extern const SyncedKind passwordItems{
    "passwords",
    [](const SyncStores &stores) { return bool(stores.get<ServerPasswords>() && stores.get<ServerStore>()); },
    passwordItemsStep,
    [](SyncService &sync, const SyncStores &stores) {
        reportChanges(stores.get<ServerPasswords>()->onChange, sync, reportPassword);
    },
    [](const SyncStores &stores, const JoinAccount &account) -> std::optional<JoinCount> {
        // When passwords do not travel, the empty set makes the count 0, and a part with count 0
        // does not make the join question non-empty.
        const QSet<QUuid> saved = account.includePasswords ? stores.get<ServerPasswords>()->saved() : QSet<QUuid>{};
        const auto missing = passwordsMissingFrom(stores.get<ServerStore>()->servers(), saved, account.servers(),
                                                  uuidSet(account.ids(SyncKind::password)));
        return JoinCount{2, missing.size(), "saved password", "saved passwords"};
    },
};

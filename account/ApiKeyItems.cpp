// The API keys step: provider keys with their secret values ("api_key" items, sealed like every
// body; the value lands only in the API key vault), then the removal records of removed keys
// ("api_key_removed", which expire after a year), then the default key per variable (the setting
// "api_key_defaults").

#include "account/SendWindow.h"
#include "account/SyncedKind.h"
#include "account/SyncSteps.h"

#include "agents/ApiKeyLibrary.h"
#include "core/Clock.h"
#include "core/sync/SyncAccount.h"

#include <cmath>

using namespace sync_steps;

namespace {

// Names one item of the shared setting kind. reportApiKey queues the same id as a literal, so the
// two must change together, or syncDefaults would no longer find the pending put.
const QString defaultsID = QStringLiteral("api_key_defaults");
// In seconds, as the Unix times it is compared with: 365 × 86,400 = 31,536,000.
constexpr double removalExpiry = 31536000.0; // 365 days

// inAccount starts as the account's readable records and is changed along with each send, so at
// the end it stands for the account after this run. Both the ledger and the library's table are
// then taken from it.
QCoro::Task<void> syncRemovals(QPointer<SyncService> sync, std::shared_ptr<SyncAccount> account, ApiKeyLibrary *keys)
{
    QHash<QString, SyncedKeyRemoval> inAccount;
    Unreadable unreadable(SyncKind::apiKeyRemoved);
    for (const SyncItem &item : account->items(kindText(SyncKind::apiKeyRemoved))) {
        if (const auto record = SyncedKeyRemoval::fromBody(item.body))
            inAccount.insert(item.id, *record);
        else
            unreadable.skip(item.id);
    }
    // Taken before the first send, so that the loops below work from one fixed view of what is
    // pending.
    const Snapshot before = snapshot(sync->ledger(), SyncKind::apiKeyRemoved);

    for (const QString &id : sorted(before.deletes)) {
        if (!inAccount.contains(id))
            continue;
        co_await send(sync, SyncChange::remove(), SyncKind::apiKeyRemoved, id, account);
        inAccount.remove(id);
    }
    for (const QString &id : sorted(before.puts)) {
        const auto local = keys->removed().find(id);
        // The record may have gone from the library since its put was queued. Nothing is sent
        // then, and a copy the account holds stays in inAccount.
        if (local == keys->removed().cend())
            continue;
        // The record holds whole seconds, so 1000.9 becomes 1000. reportApiKey cuts the time the
        // same way, which keeps both routes to the same body.
        const SyncedKeyRemoval record{local->envName, qint64(std::trunc(local->removedAt.unixSeconds()))};
        co_await send(sync, SyncChange::put(record.toBody()), SyncKind::apiKeyRemoved, id, account);
        inAccount.insert(id, record);
    }
    // Expiry runs after the puts, so a record sent just above is checked as well.
    const double now = Clock::current().now().unixSeconds();
    // The ids are copied out first, because the body removes entries from inAccount while the loop
    // runs.
    for (const QString &id : sorted(QSet<QString>(inAccount.keyBegin(), inAccount.keyEnd()))) {
        // A record removed at 1,000,000 is kept until 32,535,999 and expires at 32,536,000, when
        // its age equals the limit. A time in the future gives a negative age and is kept.
        if (now - double(inAccount.value(id).removedAt) < removalExpiry)
            continue;
        co_await send(sync, SyncChange::remove(), SyncKind::apiKeyRemoved, id, account);
        inAccount.remove(id);
    }
    finish(*sync, SyncKind::apiKeyRemoved, QSet<QString>(inAccount.keyBegin(), inAccount.keyEnd()), before, unreadable);

    // Holds just what is left in inAccount, so withdrawn and expired records are absent, as are
    // those that did not read.
    QHash<QString, ApiKeyRemoval> table;
    for (auto it = inAccount.cbegin(); it != inAccount.cend(); ++it)
        table.insert(it.key(), ApiKeyRemoval{it->envName, Date::fromUnix(double(it->removedAt))});
    keys->applySyncedRemovals(table);
}

// Merges two tables of variable to key fingerprint. accountKeys must be the ids left once the key
// items are settled, since an entry pointing at any other key is dropped.
QCoro::Task<void> syncDefaults(QPointer<SyncService> sync, std::shared_ptr<SyncAccount> account, ApiKeyLibrary *keys,
                               QSet<QString> accountKeys)
{
    QMap<QString, QString> theirs;
    // A missing or unreadable setting leaves theirs empty, so the account then counts as having no
    // defaults.
    if (const auto body = settingBody(*account, defaultsID))
        if (const auto setting = SyncedKeyDefaults::fromBody(*body))
            theirs = setting->table();
    const QMap<QString, QString> mine = keys->defaults();
    const bool pending = Ledger::ids(SyncKind::setting, sync->ledger().puts).contains(defaultsID);

    // The base table wins for a shared variable and the other one only fills gaps. With mine {A:
    // k1} and theirs {A: k2, B: k3}, a pending change gives {A: k1, B: k3}; without one the result
    // is {A: k2, B: k3}.
    QMap<QString, QString> merged = pending ? mine : theirs;
    const QMap<QString, QString> &other = pending ? theirs : mine;
    for (auto it = other.cbegin(); it != other.cend(); ++it)
        if (!merged.contains(it.key()))
            merged.insert(it.key(), it.value());
    merged.removeIf([&](const auto &entry) { return !accountKeys.contains(entry.value()); });

    // Compared with the account's table, not this device's, so a put goes out only when it would
    // change the account. Otherwise the ledger is settled and saved directly, as there is no send.
    if (merged != theirs) {
        co_await send(sync, SyncChange::put(SyncedKeyDefaults::fromTable(merged).toBody()), SyncKind::setting, defaultsID,
                      account);
    } else {
        sync->ledger().settle(SyncKind::setting, defaultsID, false);
        sync->saveLedger();
    }
    const QMap<QString, QString> here = keys->knownDefaults(merged);
    // The check spares a write of the index when the defaults are already right.
    if (here != keys->defaults()) {
        keys->setDefaults(here);
        keys->saveIndex();
    }
}

// Keys come first, then removal records, then defaults, which need the final set of key ids.
// Nothing is caught here, so an exception in one stage keeps the later ones from running.
QCoro::Task<void> syncApiKeys(QPointer<SyncService> sync, std::shared_ptr<SyncAccount> account, SyncStores stores)
{
    ApiKeyLibrary *keys = stores.get<ApiKeyLibrary>();
    QHash<QString, SyncedApiKey> inAccount;
    Unreadable unreadable(SyncKind::apiKey);
    for (const SyncItem &item : account->items(kindText(SyncKind::apiKey))) {
        if (const auto record = syncedApiKeyFromBody(item.body))
            inAccount.insert(item.id, *record);
        else
            unreadable.skip(item.id);
    }
    const Snapshot before = snapshot(sync->ledger(), SyncKind::apiKey);

    SendWindow sends(sync, account);
    for (const QString &id : sorted(before.deletes)) {
        if (!inAccount.contains(id))
            continue;
        co_await sends.add(SyncChange::remove(), SyncKind::apiKey, id);
        inAccount.remove(id);
    }
    // A copy, because forget below changes the library while the loop is still going through its
    // keys.
    const QList<ApiKey> local = keys->keys();
    for (const ApiKey &key : local) {
        const QString &id = key.fingerprint;
        // An item that does not read stands for the account's copy: kept here, or overwritten
        // by a change owed to the account.
        const bool held = inAccount.contains(id) || unreadable.contains(id);
        if (held && !before.puts.contains(id))
            continue; // the account's record is taken below
        // Tested ahead of the put, so a key that was seen in the account and is now missing there
        // is forgotten even with a put pending. A key never seen there goes on to be sent, pending
        // or not.
        if (!held && before.seen.contains(id)) {
            keys->forget(key); // removed on another device
            continue;
        }
        const auto record = keys->syncedRecord(key); // a vault failure ends the step
        // Without a record inAccount stays as it was, so a key the account lacks is also left out
        // of the ids given to finish and syncDefaults.
        if (!record)
            continue;
        co_await sends.add(SyncChange::put(syncedApiKeyBody(*record)), SyncKind::apiKey, id);
        inAccount.insert(id, *record);
    }
    // inAccount already counts the added changes as made, so the window has to be through before
    // anything is applied here or entered in the ledger.
    co_await sends.finish();
    for (const SyncedApiKey &record : std::as_const(inAccount))
        keys->applySynced(record);
    const QSet<QString> ids(inAccount.keyBegin(), inAccount.keyEnd());
    finish(*sync, SyncKind::apiKey, ids, before, unreadable);

    co_await syncRemovals(sync, account, keys);
    co_await syncDefaults(sync, account, keys, ids);
}

} // namespace

static SyncService::Step apiKeyItemsStep(SyncStores stores)
{
    // The stores are captured by copy, as the step runs after this function has returned.
    return [stores](SyncService &sync, std::shared_ptr<SyncAccount> account) {
        return syncApiKeys(QPointer<SyncService>(&sync), std::move(account), stores);
    };
}

// Without the app model every report is dropped.
static void reportApiKey(SyncService &sync, const ApiKeyChange &change)
{
    if (!sync.app)
        return;
    switch (change.kind) {
    case ApiKeyChange::Kind::saved: {
        std::optional<SyncedApiKey> record;
        // Keeps a failed read of the secret from escaping into the library's change callback.
        try {
            if (sync.apiKeyRecord)
                record = sync.apiKeyRecord(change.key.fingerprint);
        } catch (...) {
            record.reset(); // an unreadable value sends nothing, as a missing one
        }
        // With nothing queued, a key the account has never held is still sent by the next
        // syncApiKeys, which puts unseen local keys without needing a pending change.
        if (record)
            sync.queue(SyncKind::apiKey, change.key.fingerprint, SyncChange::put(syncedApiKeyBody(*record)));
        break;
    }
    case ApiKeyChange::Kind::removed: {
        // A removal touches two items under one fingerprint: the key's item goes and a removal
        // record takes its place.
        sync.queue(SyncKind::apiKey, change.key.fingerprint, SyncChange::remove());
        const SyncedKeyRemoval removal{change.removal.envName, qint64(std::trunc(change.removal.removedAt.unixSeconds()))};
        sync.queue(SyncKind::apiKeyRemoved, change.key.fingerprint, SyncChange::put(removal.toBody()));
        break;
    }
    case ApiKeyChange::Kind::unremoved:
        // The fingerprint is read from the change itself here, not from change.key as in the cases
        // above.
        sync.queue(SyncKind::apiKeyRemoved, change.fingerprint, SyncChange::remove());
        break;
    case ApiKeyChange::Kind::defaults:
        // All defaults share one item, so a change to a single variable queues the whole table.
        // Without the apiKeyDefaults callback that table is empty.
        sync.queue(
            SyncKind::setting, QStringLiteral("api_key_defaults"),
            SyncChange::put(
                SyncedKeyDefaults::fromTable(sync.apiKeyDefaults ? sync.apiKeyDefaults() : QMap<QString, QString>{}).toBody()));
        break;
    }
}

extern const SyncedKind apiKeyItems{
    "API keys",
    [](const SyncStores &stores) { return bool(stores.get<ApiKeyLibrary>()); },
    apiKeyItemsStep,
    [](SyncService &sync, const SyncStores &stores) { reportChanges(stores.get<ApiKeyLibrary>()->onChange, sync, reportApiKey); },
    [](const SyncStores &stores, const JoinAccount &account) -> std::optional<JoinCount> {
        QStringList local;
        for (const ApiKey &key : stores.get<ApiKeyLibrary>()->keys())
            local << key.fingerprint;
        // The leading 1 is the place JoinCounts::add sorts by, which puts API keys ahead of port
        // forwards at 5. Fingerprints double as item ids, so the two sides compare directly.
        return JoinCount{1, missingFrom(local, account.ids(SyncKind::apiKey)).size(), "API key", "API keys"};
    },
};

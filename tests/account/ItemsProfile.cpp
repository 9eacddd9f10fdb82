/*
 * Builds one self-contained app profile over a temporary folder and an in-memory keyring, and
 * joins its stores to a sync engine. The constructor makes the stores first, then the engine's
 * hooks, then the callbacks through which a sync run changes the stores, and installs the steps
 * last. A local change goes to the engine's queue, or during `offline` only into its ledger. What
 * the engine asks of the running app, such as reconnecting a server, is recorded in lists that a
 * test can read.
 */
#include "ItemsProfile.h"

#include "account/SyncKinds.h"
#include "account/SyncSteps.h"
#include "core/Json.h"
#include "usage/PlanChoice.h"
#include "core/sync/SyncKey.h"
#include "core/sync/SyncSecrets.h"

#include <QDir>

std::optional<QByteArray> ItemsShelf::read(const QString &id)
{
    // An entry holding empty bytes still comes back as a value; nullopt means that the id is
    // absent.
    return items.contains(id) ? std::optional<QByteArray>(items.value(id)) : std::nullopt;
}

void ItemsShelf::store(const QByteArray &data, const QString &id)
{
    // Counts calls, not entries: storing twice under one id gives `writes` 2 and one item.
    // Removing does not lower it.
    ++writes;
    items.insert(id, data);
}

ItemsProfile::ItemsProfile(const QString &name, const QString &address)
{
    // Holds only until the constructor returns, so each closure below that reaches the keyring
    // opens a scope of its own. Several profiles in one process thus keep their secrets apart.
    ScopedSecretStore scoped(keyring);
    defaults = std::make_unique<Defaults>(path("defaults.json"));
    shelf = std::make_shared<ItemsShelf>();
    servers = std::make_unique<ServerStore>(path("servers.json"));
    passwords = std::make_unique<ServerPasswords>(*defaults, shelf);
    keys = std::make_unique<ApiKeyLibrary>();
    sshLibrary = std::make_unique<SshKeyLibrary>(path("ssh-keys.json"));
    snippets = std::make_unique<SnippetLibrary>(path("snippets.json"), *defaults);
    forwards = std::make_unique<ForwardLibrary>(path("forwards.json"));
    connections = std::make_unique<ChatConnectionLibrary>(path("connections.json"));
    chatLooks = std::make_unique<ChatLookStore>(path("chat-looks.json"));
    usage = std::make_unique<UsageStore>(*defaults);

    MemorySecretStore *ring = &keyring;
    const QString data = path("sync");
    SyncService::AccountShelf accountShelf{[ring] {
                                               ScopedSecretStore s(*ring);
                                               return SyncSecrets::load();
                                           },
                                           [ring](const QString &json) {
                                               ScopedSecretStore s(*ring);
                                               SyncSecrets::save(json);
                                           },
                                           [ring] {
                                               ScopedSecretStore s(*ring);
                                               SyncSecrets::remove();
                                           },
                                           [data] { QDir(data).removeRecursively(); }};
    sync = std::make_unique<UnwatchedSync>(*defaults, accountShelf);
    sync->attach(this, this);
    sync->serviceAddress = [address] { return address; };
    sync->loadKey = [ring] {
        ScopedSecretStore s(*ring);
        return SyncKey::loadOrCreate();
    };
    // The folder is made again on each request, because the shelf's last closure deletes it with
    // everything in it.
    sync->dataDirectory = [data] {
        QDir().mkpath(data);
        return data;
    };
    sync->deviceName = [name] { return name; };
    // Approves each owner check at once, with no prompt.
    sync->confirmsOwner = [](QString) -> QCoro::Task<bool> { co_return true; };
    sync->apiKeyRecord = [this](const QString &fingerprint) -> std::optional<SyncedApiKey> {
        const auto key = keys->key(fingerprint);
        return key ? keys->syncedRecord(*key) : std::nullopt;
    };
    sync->apiKeyDefaults = [this] { return keys->defaults(); };

    stores.give(servers.get());
    stores.give(passwords.get());
    stores.give(keys.get());
    stores.give(sshLibrary.get());
    stores.give(snippets.get());
    stores.give(forwards.get());
    stores.give(connections.get());
    stores.give(chatLooks.get());
    stores.give(usage.get());
    // Reads the field at the time of the call, so a test can change the answer after construction.
    stores.lookChatGone = [this](const QString &) { return lookChatGone; };
    // Local dismissals win only while they are unsent news: account {a:1, b:2} with local {b:3}
    // gives {a:1, b:3} if the flag is set, and the account's table unchanged if not.
    stores.mergeNotices = [this](const QHash<QString, QString> &account) {
        QHash<QString, QString> merged = account;
        if (noticesChangedHere)
            merged.insert(notices);
        return merged;
    };
    // Replaces the local table whole and clears the flag, so the next merge takes the account's
    // side until `dismissNotice` runs again.
    stores.adoptNotices = [this](const QHash<QString, QString> &table) {
        notices = table;
        noticesChangedHere = false;
    };
    connections->onUpdate = [this](const std::optional<ChatConnection> &c) {
        if (c)
            published << *c;
    };
    stores.removeServer = [this](const Server &server) {
        servers->remove(server.id);
        passwords->removeStored(server.id);
        sshLibrary->forgetServer(server.id);
    };
    // Removing comes before merging, so the adopted record is the one left even if both carry the
    // same id.
    stores.adoptServer = [this](const Server &mine, const Server &adopted) {
        servers->remove(mine.id);
        servers->merge(adopted);
    };
    stores.applyServer = [this](const Server &server) { servers->merge(server); };
    stores.reconnect = [this](const QUuid &id) { reconnected << id; };
    stores.stopForward = [this](const QUuid &id) { stopped << id; };
    stores.restartForward = [this](const SavedForward &forward) { restarted << forward.id; };
    // The stores report their changes as the app wires them: through their kinds' descriptors.
    installSyncSteps(*sync, stores);
    // The join question counts nothing here: these profiles join with what they hold.
    sync->joinCounts = nullptr;
}

void ItemsProfile::wireReports()
{
    // Emptied first so that no ledger-only hook from `offline` survives for a kind the loop below
    // passes over.
    passwords->onChange = nullptr;
    keys->onChange = nullptr;
    sshLibrary->onChange = nullptr;
    snippets->onChange = nullptr;
    forwards->onChange = nullptr;
    chatLooks->onChange = nullptr;
    connections->onChange = nullptr;
    usage->onWatchedChange = nullptr;
    for (const SyncedKind *kind : syncedKinds())
        if (kind->watch && kind->takes(stores))
            kind->watch(*sync, stores);
}

void ItemsProfile::dismissNotice(const QString &key, const QString &digest)
{
    notices.insert(key, digest);
    noticesChangedHere = true;
    // Sorted by key, so the table sent does not depend on the hash's iteration order. It carries
    // all dismissals, not just the new one.
    QMap<QString, QString> table;
    for (auto it = notices.cbegin(); it != notices.cend(); ++it)
        table.insert(it.key(), it.value());
    sync->changed(SyncedNoticeDismissals::fromTable(table));
}

void ItemsProfile::offline(const std::function<void()> &change)
{
    // Replaces the hooks that would queue a send. They must be in place before `change` runs,
    // since the stores report through whichever hook is set at that moment.
    passwords->onChange = [this](const PasswordChange &c) {
        noteOnly(c.kind == PasswordChange::Kind::forgotten, SyncKind::password, uuidText(c.serverID));
    };
    keys->onChange = [this](const ApiKeyChange &c) { noteOnly(false, SyncKind::apiKey, c.key.fingerprint); };
    sshLibrary->onChange = [this](const SshKeyChange &c) { noteOnly(false, SyncKind::sshKey, c.key.fingerprint); };
    snippets->onChange = [this](const SnippetChange &c) { noteOnly(false, SyncKind::snippet, uuidText(c.snippet.id)); };
    forwards->onChange = [this](const ForwardChange &c) { noteOnly(false, SyncKind::forward, uuidText(c.forward.id)); };
    chatLooks->onChange = [this](const ChatLookChange &c) {
        noteOnly(c.kind == ChatLookChange::Kind::removed, SyncKind::chatLook, c.key);
    };
    connections->onChange = [this](const ChatConnectionChange &c) {
        const bool removed = c.kind == ChatConnectionChange::Kind::removed;
        // A removal names the connection by `id`; the other changes carry the connection itself.
        noteOnly(removed, SyncKind::chatConnection, uuidText(QUuid(removed ? c.id : c.connection.id)));
    };
    // Server saves have no store hook here, so `saveServer` reads this flag to choose between
    // noting and queueing.
    m_offline = true;
    change();
    m_offline = false;
    wireReports();
}

void ItemsProfile::noteOnly(bool deleted, SyncKind kind, const QString &id)
{
    sync->ledger().note(kind, id, deleted);
    // Saved at once, so that the note outlives the engine object and a later run can find it
    // pending.
    sync->saveLedger();
}

void ItemsProfile::saveServer(const Server &server)
{
    // The store is changed before the report, so a run that follows finds the new server already
    // there.
    servers->merge(server);
    if (m_offline)
        noteOnly(false, SyncKind::server, uuidText(server.id));
    else
        sync->queue(SyncKind::server, uuidText(server.id), SyncChange::put(syncedServer(server).toBody()));
}

void ItemsProfile::deleteServer(const QUuid &id)
{
    servers->remove(id);
    // Only the server's own record goes; unlike `stores.removeServer`, this leaves its password
    // and SSH key links alone.
    sync->queue(SyncKind::server, uuidText(id), SyncChange::remove());
}

QString ItemsProfile::path(const char *name) const
{
    return m_dir.filePath(QString::fromLatin1(name));
}

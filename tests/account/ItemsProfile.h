#pragma once

// One app profile for account sync with real synced stores: settings, keyring and a folder of its
// own, the stores wired to the engine as the app wires them, and the engine's steps over them.
// The sync tests and the first-sync benchmark run two of these against vantle-service.

#include "account/SyncHost.h"
#include "account/SyncService.h"
#include "account/SyncStores.h"
#include "agents/ApiKeyLibrary.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/looks/ChatLookStore.h"
#include "core/Defaults.h"
#include "core/vault/SecretStore.h"
#include "forwards/ForwardLibrary.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/PasswordShelf.h"
#include "servers/access/ServerPasswords.h"
#include "terminal/snippets/SnippetLibrary.h"
#include "usage/UsageStore.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QTemporaryDir>
#include <QUuid>

#include <functional>
#include <memory>

class ItemsShelf : public PasswordShelf {
public:
    std::optional<QByteArray> read(const QString &id) override;
    void store(const QByteArray &data, const QString &id) override;
    void remove(const QString &id) override { items.remove(id); }
    QStringList serverIDs() override { return items.keys(); }
    QHash<QString, QByteArray> items;
    int writes = 0;
};

// Runs only when the test or benchmark starts one: no watcher starts runs of its own.
class UnwatchedSync : public SyncService {
public:
    using SyncService::SyncService;
    void startWatching() override {}
};

class ItemsProfile : public QObject, public SyncHost {
public:
    ItemsProfile(const QString &name, const QString &address);

    // The stores report the person's changes again, as the app wires them (after `offline`).
    void wireReports();
    // A change made here whose send has not reached the account yet: the store changes, the
    // ledger notes it, nothing is sent.
    void offline(const std::function<void()> &change);
    // A server saved by the person, reported as the app model reports it.
    void saveServer(const Server &server);
    void deleteServer(const QUuid &id);

    QList<ManagedKey> sshKeys() const override { return sshLibrary->keys(); }
    QSet<QString> heldKeys() const override { return sshLibrary->held(); }
    std::optional<QString> privateKeyText(const QString &) const override { return std::nullopt; }
    std::optional<QString> fingerprintOf(const QString &) const override { return std::nullopt; }
    QCoro::Task<void> clearSyncedData() override { co_return; }
    QCoro::Task<void> reconcileAfterSync() override { co_return; }

    QString path(const char *name) const;

    QTemporaryDir m_dir;
    MemorySecretStore keyring;
    std::unique_ptr<Defaults> defaults;
    std::shared_ptr<ItemsShelf> shelf;
    std::unique_ptr<ServerStore> servers;
    std::unique_ptr<ServerPasswords> passwords;
    std::unique_ptr<ApiKeyLibrary> keys;
    std::unique_ptr<SshKeyLibrary> sshLibrary;
    std::unique_ptr<SnippetLibrary> snippets;
    std::unique_ptr<ForwardLibrary> forwards;
    std::unique_ptr<ChatConnectionLibrary> connections;
    std::unique_ptr<ChatLookStore> chatLooks;
    std::unique_ptr<UsageStore> usage;
    // The dismissed notices as the app keeps them: the table, and whether it changed here.
    QHash<QString, QString> notices;
    bool noticesChangedHere = false;
    void dismissNotice(const QString &key, const QString &digest);
    std::unique_ptr<UnwatchedSync> sync;
    SyncStores stores;
    QList<QUuid> reconnected;
    QList<QUuid> stopped;
    QList<QUuid> restarted;
    QList<ChatConnection> published;
    // What the look's chat is: gone (true), there (false), or not known.
    std::optional<bool> lookChatGone = true;

private:
    void noteOnly(bool deleted, SyncKind kind, const QString &id);
    bool m_offline = false;
};

// The app model itself: its start, the registry of connections, this device's keys, what the
// connections ask of the app, and the public operations handed to the collaborators.

#include "app/model/AppModel.h"

#include "account/SyncService.h"
#include "app/model/AppRelayHost.h"
#include "app/model/AppSyncHost.h"
#include "agents/ApiKeyLibrary.h"
#include "app/model/AdminPanes.h"
#include "app/model/AppFiles.h"
#include "files/ServerFileDownloads.h"
#include "files/TransferQueue.h"
#include "app/model/AppConnectionServices.h"
#include "app/model/AppStatus.h"
#include "app/model/ConnectionUpkeep.h"
#include "app/model/DeviceKeys.h"
#include "app/model/KeyringAccess.h"
#include "core/vault/KeyringProbe.h"
#include "app/model/GroupFolding.h"
#include "app/model/InboxBookkeeping.h"
#include "app/model/LocalErase.h"
#include "app/model/NewThings.h"
#include "app/model/NoticeDismissals.h"
#include "app/model/NotificationMute.h"
#include "app/model/NotificationOpenings.h"
#include "app/model/OpeningsOfChats.h"
#include "app/model/OpeningsSync.h"
#include "app/model/PushRegistrar.h"
#include "app/model/PushUpkeep.h"
#include "app/model/RecentChats.h"
#include "app/model/ServerApiKeySync.h"
#include "app/model/ServerOperations.h"
#include "app/model/ServerRemoval.h"
#include "app/model/ServerRequests.h"
#include "app/model/StoreWiring.h"
#include "app/model/TypedCommands.h"
#include "app/model/UnlockWatcher.h"
#include "app/model/WindowState.h"
#include "app/model/AppBrowserHost.h"
#include "browser/BrowserAgent.h"
#include "browser/BrowserItemStore.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "chat/looks/ChatLookStore.h"
#include "chat/looks/CurrentSprite.h"
#include "chat/looks/LooksUpdater.h"
#include "chat/panes/ChatCommands.h"
#include "chat/panes/ChatOpenings.h"
#include "chat/session/SessionModel.h"
#include "app/model/PushRetry.h"
#include "app/model/ServiceReach.h"
#include "core/AppEnvironment.h"
#include "core/sync/SyncWire.h"
#include "core/AppInfo.h"
#include "core/Defaults.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "core/push/PushMute.h"
#include "core/push/PushServerNames.h"
#include "core/vault/KeyringState.h"
#include "connection/ServerConnection.h"
#include "connection/SharedTask.h"
#include "connection/wire/TerminalInfo.h"
#include "files/FilesItemStore.h"
#include "forwards/ForwardLibrary.h"
#include "forwards/ForwardRunner.h"
#include "servers/KeyLogin.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/DeviceOwnerCheck.h"
#include "servers/access/ServerPasswords.h"
#include "terminal/snippets/SnippetLibrary.h"
#include "app/model/TunnelChoices.h"
#include "core/AppPaths.h"
#include "core/Json.h"
#include "core/vault/Vaults.h"
#include "core/keys/HardwareSigner.h"
#include "core/keys/SshKeyVault.h"
#include "servers/access/SavedPassword.h"
#include "tunnel/DirectTunnel.h"
#include "tunnel/HelperInstaller.h"
#include "tunnel/HelperTunnelSystem.h"
#include "tunnel/TunnelController.h"
#include "usage/UsageStore.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSysInfo>

// ---- This build and this device ----

QString appVersion()
{
    // Callers never get an empty string from here, so the value can go straight into version lines
    // and the status check without another test.
    const QString version = AppInfo::shortVersion();
    return version.isEmpty() ? QStringLiteral("unknown") : version;
}

QString appBuild()
{
#ifdef VANTLE_BUILD
    // The macro has to expand to a quoted string literal, because QStringLiteral puts a UTF-16
    // prefix in front of it. A bare number passed in from the build would not compile.
    return QStringLiteral(VANTLE_BUILD);
#else
    return QStringLiteral("unknown");
#endif
}

QString versionLine(const std::optional<QString> &version, const std::optional<QString> &daemonVersion)
{
    return version.value_or(QStringLiteral("unknown")) + QStringLiteral(" · Vantle Daemon ")
        + daemonVersion.value_or(QStringLiteral("not bundled"));
}

// The looks updater: the installed catalogue is loaded and tested first, and the version it came
// with is the one in use. An installed catalogue also gives the look store its new groups.
static std::unique_ptr<LooksUpdater> makeLooksUpdater(ChatLookStore &chatLooks)
{
    // Called for its effect, which is why the result is dropped. Moved below setVersion(), it
    // would let the updater be told a version that was read before the catalogue was loaded.
    PixelWren::currentSprite();
    // The base given here is an empty URL; the address really used comes from baseSource below,
    // which is asked again each time it is needed.
    auto looks = std::make_unique<LooksUpdater>(Defaults::shared(), PixelWren::looksFolder(), QUrl());
    // Only a service the person named is asked, with the pin its address carries; without one (or
    // with an address that does not read) the built-in looks stay.
    const auto named = []() -> std::optional<ServiceAddress> {
        // Read on every call and never stored, so a changed service address is picked up without
        // making a new updater.
        const QString text = AppEnvironment::accountServiceAddress();
        if (text.isEmpty())
            return std::nullopt;
        // An address that does not parse is turned into "no service" here. Only CoreError is
        // caught; anything else parse() might throw goes on to whoever called baseSource or
        // pinSource.
        try {
            return ServiceAddress::parse(text);
        } catch (const CoreError &) {
            return std::nullopt;
        }
    };
    // This closure and pinSource each parse the address anew through their own copy of the same
    // lambda. With no usable address both give an empty value, so a base never comes with a
    // missing address's pin or the other way round.
    looks->baseSource = [named] {
        const auto address = named();
        return address ? address->base : QUrl();
    };
    looks->pinSource = [named] {
        const auto address = named();
        return address ? address->pin : QByteArray();
    };
    looks->setVersion(PixelWren::installedVersion());
    // The look store is captured as a bare pointer, so it must outlive every install the updater
    // makes; AppModel holds both. The sprite is installed first and the store's catalogue is then
    // built from that same sprite, which keeps the offered groups in step with what is drawn.
    looks->install = [store = &chatLooks](const PixelWren::Sprite &sprite, qint64 version) {
        PixelWren::installSprite(sprite, version);
        store->catalogue = lookCatalogue(sprite);
    };
    return looks;
}

// ---- Start ----

AppModel::AppModel(AppStores stores, QObject *parent)
    : ConnectionApp(parent),
      m_store(std::move(stores.store)),
      m_snippets(std::move(stores.snippets)),
      m_fileItems(std::move(stores.fileItems)),
      m_forwards(std::move(stores.forwards)),
      m_chatConnections(std::move(stores.chatConnections)),
      m_chatLooks(std::move(stores.chatLooks)),
      m_keys(std::move(stores.keys)),
      m_passwords(std::move(stores.passwords)),
      m_sshKeys(std::move(stores.sshKeys)),
      m_notices(std::move(stores.notices)),
      m_relay(std::move(stores.relay)),
      m_sync(std::move(stores.sync)),
      m_chatOpenings(std::move(stores.chatOpenings)),
      m_browserItems(std::move(stores.browserItems)),
      m_browserAgent(std::move(stores.browserAgent)),
      m_recentChats(std::move(stores.recentChats)),
      m_push(std::make_unique<PushUpkeep>(*this)),
      m_helperInstall(stores.helperInstall ? std::move(stores.helperInstall) : std::make_unique<HelperInstaller>()),
      m_tunnelSystem(stores.tunnelSystem ? std::move(stores.tunnelSystem)
                                         : std::make_unique<HelperTunnelSystem>(
                                             AppPaths::appSupport() + QStringLiteral("/vpn-configuration.json"),
                                             HelperTunnelSystem::defaultSocketPath(),
                                             [install = m_helperInstall.get()] { return install->installedProgram(); })),
      m_directTunnel(std::make_unique<DirectTunnel>(*m_helperInstall, Defaults::shared())),
      m_tunnel(std::make_unique<TunnelController>(*m_tunnelSystem, *m_directTunnel, Defaults::shared())),
      m_tunnelChoices(std::make_unique<TunnelChoices>(*this)),
      m_usage(std::make_unique<UsageStore>(Defaults::shared())),
      m_forwardRunner(std::make_unique<ForwardRunner>()),
      m_folding(std::make_unique<GroupFolding>(Defaults::shared())),
      m_ownerCheck(std::make_unique<DeviceOwnerCheck>()),
      m_mute(std::make_unique<NotificationMute>(Defaults::shared(),
                                                [](const std::optional<Date> &until) { PushMute::save(until); })),
      m_appStatus(std::make_unique<AppStatus>(Defaults::shared(), QStringLiteral("linux"), appVersion(), appBuild(), QUrl())),
      m_looks(makeLooksUpdater(*m_chatLooks)),
      m_adminPanes(std::make_unique<AdminPanes>()),
      m_files(std::make_unique<AppFiles>(*this)),
      m_deviceKeys(std::make_unique<DeviceKeys>(*this)),
      m_window(std::make_unique<WindowState>(*this, Defaults::shared())),
      m_new(std::make_unique<NewThings>(*this)),
      m_openings(std::make_unique<OpeningsOfChats>(*this)),
      m_openingsSync(std::make_unique<OpeningsSync>(*this)),
      m_removal(std::make_unique<ServerRemoval>(*this)),
      m_operations(std::make_unique<ServerOperations>(*this)),
      m_erase(std::make_unique<LocalErase>(*this)),
      m_inbox(std::make_unique<InboxBookkeeping>(*this)),
      m_requests(std::make_unique<ServerRequests>(*this)),
      m_commands(std::make_unique<TypedCommands>(*this)),
      m_services(std::make_unique<AppConnectionServices>(*this)),
      m_browserHost(std::make_unique<AppBrowserHost>(*this)),
      m_apiKeySync(std::make_unique<ServerApiKeySync>(*this)),
      m_upkeep(std::make_unique<ConnectionUpkeep>(*this)),
      m_notificationOpenings(std::make_unique<NotificationOpenings>(*this))
{
    // A callable, so that it can be exchanged. startDetached() reports only whether the program
    // could be started: the warning covers a missing xdg-open, not an opener that starts and then
    // fails. FullyEncoded sends a space in a path as %20.
    systemBrowser = [](const QUrl &url) {
        // The address goes to the desktop's opener as one argument; no shell is involved.
        if (!QProcess::startDetached(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)}))
            qCWarning(lcApp, "the system browser couldn't be started");
    };
    // logInWithKeys() of this class goes through this callable. The leading :: picks the free
    // function over the member of the same name. deviceKey() is read when a login runs, not now,
    // and the free function gets a pointer to the cached key itself, so m_deviceKeys has to
    // outlive the login.
    keyLogin = [this](QList<ManagedKey> keys, std::optional<QString> password, Server server,
                      std::shared_ptr<SshSession> via) -> QCoro::Task<KeyLoginSuccess> {
        return ::logInWithKeys(std::move(keys), std::move(password), std::move(server), std::move(via), deviceKey(),
                               &m_deviceKeys->cachedKey);
    };
    // The keyring hooks capture the model and read the bus settings when they run, so a value set
    // after construction still counts.
    m_deviceKeys->keyring().askToUnlock = [this](QObject *context, std::function<void(bool)> done) {
        KeyringProbe::unlock(context, std::move(done), buses);
    };
    // Each question probes the keyring anew and keeps nothing. Two calls in a row may therefore
    // see two different moments, so one answer should not be taken as the opposite of an earlier
    // one.
    m_deviceKeys->keyring().unlockedNow = [this] { return KeyringProbe::look(buses) == KeyringProbe::Finding::unlocked; };
    m_deviceKeys->keyring().lockedNow = [this] { return KeyringProbe::look(buses) == KeyringProbe::Finding::locked; };
    // The tunnel is handed callables, not the secrets themselves: a key or password is fetched
    // when the tunnel asks, and a later change to the vault is seen without calling setSecrets()
    // again.
    TunnelSecrets secrets;
    secrets.softwareKey = [](const QString &fingerprint) { return SshKeyVault::software(fingerprint); };
    secrets.keySigner = [](const QString &fingerprint) -> std::shared_ptr<HardwareSigner> {
        return SshKeyVault::enclaveSigner(fingerprint);
    };
    // Looks only at the key already cached and does not load one. Before the device key has been
    // read the answer is null, so the tunnel has to cope with having no device signer.
    secrets.deviceSigner = [this]() -> std::shared_ptr<HardwareSigner> {
        return m_deviceKeys->cachedKey ? m_deviceKeys->cachedKey->signer : nullptr;
    };
    // The vault entry is found by the text form of the server's UUID and holds JSON; only its SSH
    // part is passed on. Nothing saved gives an empty optional, and so does a saved record without
    // an SSH password.
    secrets.password = [](const QUuid &server) -> std::optional<QString> {
        const auto data = PasswordVault::read(uuidText(server));
        if (!data)
            return std::nullopt;
        return SavedPassword::fromJson(*data).ssh;
    };
    m_tunnel->setSecrets(std::move(secrets));
    // Served forwards follow their saved records: edited here or by sync, removed, or no longer local.
    QObject::connect(m_forwards.get(), &ForwardLibrary::forwardsChanged, this, [this] {
        // Library changes are frequent compared with served forwards, so the cheap test comes
        // first and no task is started when nothing is served.
        if (m_tunnel->work().served.isEmpty())
            return;
        // Naming this model as the connection's context stops the slot once the model is gone, but
        // not a task that was already started. The weak pointer is what the task tests before it
        // touches anything.
        QPointer<AppModel> self(this);
        startTask("refreshing served forwards", [self](TaskHandle) -> QCoro::Task<void> {
            if (self)
                co_await self->tunnelChoices().refreshServed();
        });
    });
    // The check is captured as a bare pointer to the object m_ownerCheck holds; sync's
    // confirmsOwner below uses the same object, so both ask the owner in the same way.
    m_passwords->authenticate = [check = m_ownerCheck.get()](QString reason) { return check->authenticate(std::move(reason)); };
    // The returned reference is dropped: the call is made so that each saved server has its
    // connection object from the start and existingConnection() can find it.
    for (const auto &server : m_store->servers())
        connection(server.id);
    m_syncHost = std::make_unique<AppSyncHost>(*this);
    m_relayHost = std::make_unique<AppRelayHost>(*this);
    // The relay keeps a pointer it does not own, which is why the destructor sets it back to null
    // before the host goes. The browser agent's host further down follows the same rule.
    m_relay->setHost(m_relayHost.get());
    m_sync->attach(this, m_syncHost.get());
    m_sync->serviceAddress = [] { return AppEnvironment::accountServiceAddress(); };
    m_sync->confirmsOwner = [check = m_ownerCheck.get()](QString reason) { return check->authenticate(std::move(reason)); };
    // The fingerprint may belong to a key that is no longer in the library; the answer is then
    // empty instead of a record without a key.
    m_sync->apiKeyRecord = [keys = m_keys.get()](const QString &fingerprint) -> std::optional<SyncedApiKey> {
        const auto key = keys->key(fingerprint);
        return key ? keys->syncedRecord(*key) : std::nullopt;
    };
    m_sync->apiKeyDefaults = [keys = m_keys.get()] { return keys->defaults(); };
    // This picks the overload without a server, so account sync gets the gateway as this device
    // knows it. The overload with a server ID rewrites the gateway to what that server can reach.
    m_sync->pushTarget = [this] { return devicePush(); };
    m_push->follow();
    m_forwardRunner->setApp(this, this);
    m_browserAgent->setHost(m_browserHost.get());
    // Captures the host as a bare pointer, separately from setHost(). Both have to be cleared at
    // the end, since clearing the host alone would leave this callable pointing at it.
    m_browserAgent->access().findChat = [host = m_browserHost.get()](const QString &chatID) { return host->findChat(chatID); };
    StoreWiring::wire(*this);
    // Recording this device's key reports it to account sync; the first window's task connects
    // the servers, so nothing is retried from here.
    m_starting = true;
    // While the flag is up reconcileConnections() returns at once. It covers only what happens
    // inside this call: anything that reports a key change after loadAtStart() has returned is
    // reconciled in the normal way.
    m_deviceKeys->loadAtStart();
    m_starting = false;
}

AppModel::~AppModel()
{
    // The agent and the relay are cut off from their hosts before any connection is deleted, so
    // nothing that runs while the connections end can reach the model through them.
    m_browserAgent->setHost(nullptr);
    m_browserAgent->access().findChat = nullptr;
    m_relay->setHost(nullptr);
    // The connections go first: their tasks end while the stores they read are still here.
    const auto connections = m_connections;
    // Emptied before the objects are deleted: code that runs during a connection's end and calls
    // existingConnection() gets null, not a half-destroyed object.
    m_connections.clear();
    // The connections are also children of this object, but Qt deletes children in the QObject
    // destructor, after this class's members are gone. Deleting them here is what keeps the stores
    // alive for them.
    qDeleteAll(connections);
    // Reset by hand, after the connections and before the other members, because it was built with
    // a reference to the whole model and must not outlast the parts it can reach.
    m_files.reset();
}

// This and the next two accessors return references into m_files. They are good until the
// destructor resets it, so holders must not keep them longer than the model.
TransferQueue &AppModel::transfers() const
{
    return m_files->transfers();
}

AdminDocuments &AppModel::adminDocuments() const
{
    return m_files->adminDocuments();
}

ServerFileDownloads &AppModel::downloads() const
{
    return m_files->downloads();
}

QObject *AppModel::ownerCheckObject() const
{
    return m_ownerCheck.get();
}

// ---- Connections ----

const QList<Server> &AppModel::usageServers() const
{
    return m_store->servers();
}

// Finds or creates: an ID is not checked against the store, so asking for an unknown server also
// leaves a connection object behind. To look without creating, use existingConnection(). The
// reference stays good until dropConnection() is called for the ID.
ServerConnection &AppModel::connection(const QUuid &serverID)
{
    auto it = m_connections.find(serverID);
    if (it == m_connections.end()) {
        // The object is in the map before upkeep sees it, so a lookup made from inside track()
        // finds this one and does not create a second. Tracking happens once per object, on
        // creation.
        it = m_connections.insert(serverID, new ServerConnection(serverID, this));
        m_upkeep->track(**it);
    }
    return **it;
}

ServerConnection *AppModel::existingConnection(const QUuid &serverID) const
{
    // Null means that no connection object exists for this ID, which is different from a
    // connection that exists but is not connected.
    return m_connections.value(serverID, nullptr);
}

void AppModel::dropConnection(const QUuid &serverID)
{
    // Taken out of the map before reset(), so whatever reset() sets off no longer finds it by ID.
    // An ID without a connection is left alone, which makes a second call harmless.
    ServerConnection *connection = m_connections.take(serverID);
    if (!connection)
        return;
    connection->reset();
    // Its tasks hold it weakly and find it gone; a caller up the stack may still be inside it.
    connection->deleteLater();
}

// Run after something a login depends on has changed. Without an ID it goes through all saved
// servers; with one, only that server, and an ID the store does not hold does nothing. A connected
// server is left as it is, a connecting one gets a follow-up after its attempt, and the others are
// tried again now.
void AppModel::reconcileConnections(const std::optional<QUuid> &serverID)
{
    if (m_starting)
        return;
    for (const auto &server : m_store->servers()) {
        if (serverID && server.id != *serverID)
            continue;
        // Weak, because the task started below may run after the server was removed and its
        // connection deleted.
        QPointer<ServerConnection> link(&connection(server.id));
        const auto &state = link->state();
        if (state.is(ServerConnection::State::Kind::connected))
            continue;
        if (state.is(ServerConnection::State::Kind::connecting)) {
            // An attempt that is under way is not interrupted or doubled here; it may still
            // succeed, and only its refusal calls for another try.
            retryAfterAttempt(link);
            continue;
        }
        startTask("retrying a server", [link](TaskHandle) -> QCoro::Task<void> {
            if (!link)
                co_return;
            // A link that was turned down needs retryRefused(), which is told that the server's
            // settings changed. The others take the path used for a network change. The link is
            // tested first because time may have passed since the loop queued this.
            if (!link->loginRefused() && !link->refusingNetwork())
                co_await link->networkChanged(true, true);
            else
                co_await link->retryRefused(ServerConnection::RetryReason::serverChanged);
        });
    }
}

void AppModel::retryAfterAttempt(QPointer<ServerConnection> link)
{
    // The running attempt may have read the password and keys before this change came: when it
    // ends refused, it is tried once more with what is saved now. One wait per server at a time.
    if (!link || !link->connectTask || m_retryingAfterAttempt.contains(link->serverID))
        return;
    // Copied out because the link may be gone when the wait ends, and the entry in the set still
    // has to be removed by ID.
    const QUuid id = link->serverID;
    // Example: a password is corrected and saved three times while one attempt runs. The first
    // change enters the ID and starts the wait, the next two find it there and return, and the
    // refused attempt is followed by one retry with the last password saved.
    m_retryingAfterAttempt.insert(id);
    QPointer<AppModel> self(this);
    startTask("retrying a server after its running attempt", [self, link, id](TaskHandle) -> QCoro::Task<void> {
        if (link && link->connectTask) {
            // The task's own copy keeps the running attempt alive through the wait, even if the
            // connection drops its handle or is deleted meanwhile.
            auto running = link->connectTask;
            co_await running->wait();
        }
        // Taken out before the retry starts, not after it: a change that arrives while the retry
        // itself is running can then arrange a wait of its own. Left in the set, the ID would
        // block follow-ups for this server for good.
        if (self)
            self->m_retryingAfterAttempt.remove(id);
        // The link is tested again, since it may have been deleted during the wait. An attempt
        // that succeeded, or ended for a reason other than a refused login, is not repeated from
        // here.
        if (link && link->loginRefused())
            co_await link->retryRefused(ServerConnection::RetryReason::serverChanged);
    });
}

void AppModel::connectAll()
{
    m_upkeep->connectAll();
}

// ---- Connection upkeep ----

void AppModel::startWatchers()
{
    m_upkeep->startWatchers();
}
void AppModel::startRestKeeper()
{
    m_upkeep->startRestKeeper();
}
quint64 AppModel::watchOcclusion()
{
    return m_upkeep->watchOcclusion();
}
QCoro::Task<void> AppModel::refreshAll()
{
    // The collaborator's task is handed back as it is, without a co_await, so the caller awaits
    // the real work directly. The other task-returning forwarders in this file do the same;
    // checkLogin() is the exception, as it has a step of its own.
    return m_upkeep->refreshAll();
}
void AppModel::reconnectAll()
{
    m_upkeep->reconnectAll();
}
void AppModel::reconnectDropped()
{
    m_upkeep->reconnectDropped();
}
void AppModel::onUnlock()
{
    m_upkeep->onUnlock();
}
void AppModel::wake()
{
    m_upkeep->wake();
}
void AppModel::onNetworkChange()
{
    m_upkeep->onNetworkChange();
}
void AppModel::dropAdminAccess()
{
    m_upkeep->dropAdminAccess();
}
QCoro::Task<void> AppModel::checkResting(QPointer<ServerConnection> connection, bool force)
{
    return m_upkeep->checkResting(std::move(connection), force);
}
void AppModel::restIdleConnections(Date now)
{
    m_upkeep->restIdleConnections(now);
}
bool AppModel::linkNeeded(const QUuid &serverID)
{
    return m_upkeep->linkNeeded(serverID);
}
void AppModel::applicationBecameActive()
{
    // There may be no watcher, in which case becoming active has nothing to tell.
    if (UnlockWatcher *watcher = m_upkeep->unlockWatcher())
        watcher->applicationBecameActive();
}
void AppModel::occlusionChanged(bool visible)
{
    m_upkeep->occlusionChanged(visible);
}

// ---- Push and notifications ----

PushRegistrar &AppModel::push() const
{
    return m_push->registrar();
}
PushRetry &AppModel::pushRetry() const
{
    return m_push->retry();
}
QCoro::Task<void> AppModel::registerPushToken(QString token)
{
    return m_push->registerToken(std::move(token));
}
QCoro::Task<void> AppModel::serviceReachChanged()
{
    return m_push->serviceReachChanged();
}
QCoro::Task<void> AppModel::passPushOn()
{
    return m_push->passOn();
}
QCoro::Task<void> AppModel::showKeyRequest(QString requestID)
{
    return m_notificationOpenings->showKeyRequest(std::move(requestID));
}
QCoro::Task<void> AppModel::showSession(QString chatID)
{
    return m_notificationOpenings->showSession(std::move(chatID));
}
QCoro::Task<void> AppModel::wakeForPush(QString chatID)
{
    return m_notificationOpenings->wakeForPush(std::move(chatID));
}

// ---- This device ----

QString AppModel::deviceKeyLine()
{
    // Asked first even though the library's record wins below: a record made as a result of this
    // call is then already there when it is looked up. The key's own line is the fallback when the
    // library has none.
    const DeviceKey &key = m_deviceKeys->deviceKey();
    if (const auto record = m_sshKeys->deviceKey())
        return record->publicLine;
    return key.publicLine;
}

QCoro::Task<LoginCheck> AppModel::checkLogin(std::optional<QUuid> serverID, QString host, quint16 port, QString pinnedHostKey,
                                             QString user, std::shared_ptr<SshSession> via)
{
    // This coroutine can be suspended while the model is destroyed, so it holds a weak pointer and
    // takes its arguments by value; references to a caller's locals could be dead after the first
    // co_await.
    QPointer<AppModel> self(this);
    // The list of devices is brought up to date first, because the check below compares against
    // what sync has at that moment.
    co_await m_sync->refreshDevicesSeen(false);
    // Every member is off limits until this test has passed. A model that is gone is reported to
    // the caller as a lost connection.
    if (!self)
        throw CoreError::notConnected();
    co_return co_await ::checkLogin(*m_sshKeys, m_sync->devices(), m_sync->devicesSeen(), serverID, std::move(host), port,
                                    std::move(pinnedHostKey), std::move(user), std::move(via));
}

// ---- The main window ----

#define WINDOW_FIELD(Type, getter, Setter)  \
    const Type &AppModel::getter() const    \
    {                                       \
        return m_window->getter();          \
    }                                       \
    void AppModel::Setter(Type value)       \
    {                                       \
        m_window->Setter(std::move(value)); \
    }

// Each use makes a getter returning a const reference and a setter that takes a value and moves it
// in. WindowState's getter must return a reference too, or these would return one to a temporary.
// A type with a comma in it needs an alias, since the preprocessor would split it into two
// arguments. The second macro, WINDOW_VALUE, copies instead and is meant for flags, enums and
// pointers. A new window field needs a line here and matching members in both classes.
WINDOW_FIELD(OptionalFilesGoTo, filesGoTo, setFilesGoTo)
WINDOW_FIELD(OptionalSessionSelection, selection, setSelection)
WINDOW_FIELD(OptionalTerminalSelection, terminalSelection, setTerminalSelection)
WINDOW_FIELD(OptionalFilesSelection, filesSelection, setFilesSelection)
WINDOW_FIELD(OptionalBrowserSelection, browserSelection, setBrowserSelection)
WINDOW_FIELD(OptionalForwardEditing, editingForward, setEditingForward)
WINDOW_FIELD(OptionalLinkQR, qrLink, setQrLink)
WINDOW_FIELD(OptionalLinkProblem, linkProblem, setLinkProblem)
WINDOW_FIELD(OptionalForwardSelection, forwardSelection, setForwardSelection)
WINDOW_FIELD(OptionalUuid, selectedServerID, setSelectedServerID)
WINDOW_FIELD(std::optional<AppModel::Page>, page, setPage)
WINDOW_FIELD(UuidSet, collapsedServers, setCollapsedServers)
WINDOW_FIELD(UuidSet, openArchives, setOpenArchives)
WINDOW_FIELD(OptionalUuid, revealedForward, setRevealedForward)
WINDOW_FIELD(UuidSet, openForwards, setOpenForwards)
WINDOW_FIELD(OptionalText, tagFilter, setTagFilter)
WINDOW_FIELD(QString, addingServerGroup, setAddingServerGroup)
WINDOW_FIELD(TextSet, foldedChatOpenings, setFoldedChatOpenings)
WINDOW_FIELD(OptionalText, terminalProblem, setTerminalProblem)
WINDOW_FIELD(OptionalText, saveProblem, setSaveProblem)
WINDOW_FIELD(OptionalServer, setUpRequest, setSetUpRequest)
WINDOW_FIELD(OptionalSidebarSheet, requestedSheet, setRequestedSheet)

#undef WINDOW_FIELD

#define WINDOW_VALUE(Type, getter, Setter) \
    Type AppModel::getter() const          \
    {                                      \
        return m_window->getter();         \
    }                                      \
    void AppModel::Setter(Type value)      \
    {                                      \
        m_window->Setter(value);           \
    }

WINDOW_VALUE(bool, showingArchive, setShowingArchive)
WINDOW_VALUE(bool, choosingChatServer, setChoosingChatServer)
WINDOW_VALUE(AppModel::NewThing, choosingServerFor, setChoosingServerFor)
WINDOW_VALUE(bool, addingServer, setAddingServer)
WINDOW_VALUE(SessionModel *, draft, setDraft)
WINDOW_VALUE(bool, showingDraft, setShowingDraft)
WINDOW_VALUE(bool, keyRequestGone, setKeyRequestGone)
WINDOW_VALUE(bool, showingDetail, setShowingDetail)

#undef WINDOW_VALUE

void AppModel::openChat(const SessionSelection &chat)
{
    m_window->openChat(chat);
}
void AppModel::showServer(const QUuid &serverID)
{
    m_window->showServer(serverID);
}
void AppModel::showPage(Page page)
{
    m_window->showPage(page);
}
void AppModel::leaveDraft()
{
    m_window->leaveDraft();
}
void AppModel::leaveKeyPages()
{
    m_window->leaveKeyPages();
}
void AppModel::revealServerGroup(const QUuid &serverID)
{
    m_window->revealServerGroup(serverID);
}
std::optional<Server> AppModel::currentServer() const
{
    return m_window->currentServer();
}

// ---- New chats, terminals, Files views and pages ----

void AppModel::startNew(NewThing thing)
{
    m_new->startNew(thing);
}
void AppModel::create(NewThing thing, const Server &server)
{
    m_new->create(thing, server);
}
void AppModel::newChat(const std::optional<Server> &server)
{
    m_new->newChat(server);
}
// The server comes by value, unlike in the plain functions around it: the returned task can
// outlive the call, and a reference to the caller's argument would not.
QCoro::Task<void> AppModel::newTerminal(std::optional<Server> server)
{
    return m_new->newTerminal(std::move(server));
}
void AppModel::newFilesView(const std::optional<Server> &server)
{
    m_new->newFilesView(server);
}
void AppModel::showFiles(const std::optional<Server> &server)
{
    m_new->showFiles(server);
}
void AppModel::showInFiles(const QUuid &serverID, const QString &path)
{
    m_new->showInFiles(serverID, path);
}
void AppModel::newForward(const std::optional<Server> &server)
{
    m_new->newForward(server);
}
QCoro::Task<void> AppModel::openLink(QUrl url, QUuid serverID)
{
    return m_new->openLink(std::move(url), serverID);
}
// Forward and address are moved into the task for the same reason: the saved record may be edited
// or removed while the opening is still under way.
QCoro::Task<void> AppModel::openForward(SavedForward forward, QUrl url)
{
    return m_new->openForward(std::move(forward), std::move(url));
}
BrowserItem AppModel::openBrowserTabBesideChat(const QString &chatID, const QUuid &serverID)
{
    return m_new->openBrowserTabBesideChat(chatID, serverID);
}
void AppModel::closeBrowserPage(const QUuid &itemID, bool tellServer)
{
    m_new->closeBrowserPage(itemID, tellServer);
}
void AppModel::closeFilesView(const QUuid &itemID, bool tellServer)
{
    m_new->closeFilesView(itemID, tellServer);
}

// ---- Chat openings ----

std::optional<QString> AppModel::chatOfOpening(const ChatOpening &opening, const std::optional<QString> &fromChat) const
{
    return m_openings->chatOfOpening(opening, fromChat);
}
std::optional<QString> AppModel::liveChatOfOpening(const ChatOpening &opening, const std::optional<TerminalInfo> &terminal) const
{
    return m_openings->liveChatOfOpening(opening, terminal);
}
ChatPane AppModel::openingsOfChat(const QString &chatID, const QUuid &serverID) const
{
    return m_openings->openingsOfChat(chatID, serverID);
}
std::optional<QString> AppModel::chatTitle(const ChatOpening &opening, const std::optional<QString> &fromChat) const
{
    return m_openings->chatTitle(opening, fromChat);
}
void AppModel::showFileBesideSession(const QString &chatID, const QUuid &serverID)
{
    m_openings->showFileBesideSession(chatID, serverID);
}
void AppModel::showFileBesideChat(const QString &folder, const std::optional<QString> &select,
                                  const std::optional<QString> &rememberPath, const QString &chatID, const QUuid &serverID)
{
    m_openings->showFileBesideChat(folder, select, rememberPath, chatID, serverID);
}
void AppModel::openChatFromSidebar(const SessionSelection &chat)
{
    m_openings->openChatFromSidebar(chat);
}
bool AppModel::showOpeningInChat(const ChatOpening &opening)
{
    return m_openings->showOpeningInChat(opening);
}
void AppModel::moveOpening(const QString &chatID, const ChatOpening &moved, const ChatOpening &before)
{
    m_openings->moveOpening(chatID, moved, before);
}
void AppModel::moveOpeningToServer(const ChatOpening &opening)
{
    m_openings->moveOpeningToServer(opening);
}

// ---- Server removal and synced servers ----

void AppModel::renameServer(const QUuid &serverID, const QString &name)
{
    m_removal->renameServer(serverID, name);
}
void AppModel::deleteServer(const QUuid &serverID)
{
    m_removal->deleteServer(serverID);
}
void AppModel::dropServerState(const QUuid &serverID)
{
    m_removal->dropServerState(serverID);
}
void AppModel::forgetAllServers()
{
    m_removal->forgetAllServers();
}
void AppModel::forgetAccountData()
{
    m_removal->forgetAccountData();
}
void AppModel::applySyncedServer(const Server &server)
{
    m_removal->applySyncedServer(server);
}
void AppModel::replaceServer(const Server &old, const Server &replacement)
{
    m_removal->replaceServer(old, replacement);
}

// ---- Server operations ----

void AppModel::saveServer(const Server &server, bool deferred)
{
    m_operations->saveServer(server, deferred);
}
void AppModel::addServer(const Server &server)
{
    m_operations->addServer(server);
}
QCoro::Task<void> AppModel::trustHostKey(QString hostKey, QString fingerprint, QUuid serverID)
{
    return m_operations->trustHostKey(std::move(hostKey), std::move(fingerprint), serverID);
}
QCoro::Task<void> AppModel::setAI(Server server)
{
    return m_operations->setAI(std::move(server));
}

// ---- Erasing, inbox, requests, typed commands ----

QCoro::Task<void> AppModel::eraseLocalData()
{
    return m_erase->eraseLocalData();
}
// A list by value, so it shows the state at the time of the call. A holder that wants later
// changes has to ask again.
QList<InboxEntry> AppModel::inbox() const
{
    return m_inbox->inbox();
}
QList<ServerGroup> AppModel::serverGroups() const
{
    return m_inbox->serverGroups();
}
void AppModel::assignLook(const QUuid &serverID, const QString &chatID)
{
    m_inbox->assignLook(serverID, chatID);
}
// There are three answers: yes, no and none. Test the optional and its value separately, because a
// plain if on the optional is also true when it holds false.
std::optional<bool> AppModel::isStaleLookKey(const QString &key)
{
    return m_inbox->isStaleLookKey(key);
}
void AppModel::requestLogIn(const Server &server)
{
    m_requests->requestLogIn(server);
}
QCoro::Task<void> AppModel::addDeviceKey(QUuid serverID)
{
    return m_requests->addDeviceKey(serverID);
}
void AppModel::setServerColor(const std::optional<QString> &color, const QUuid &serverID)
{
    m_requests->setServerColor(color, serverID);
}
void AppModel::setServerIcon(const std::optional<QString> &icon, const QUuid &serverID)
{
    m_requests->setServerIcon(icon, serverID);
}
QCoro::Task<void> AppModel::newTerminalBesideChat(QString chatID, QUuid serverID)
{
    return m_commands->newTerminalBesideChat(std::move(chatID), serverID);
}
std::optional<QString> AppModel::commandTerminal(const QString &command, const ChatCommands &chat) const
{
    return m_commands->commandTerminal(command, chat);
}

void AppModel::showCommandTerminal(const ChatCommands &chat, const QString &terminalID)
{
    m_commands->showCommandTerminal(chat, terminalID);
}

QCoro::Task<void> AppModel::runCommandBesideChat(QString command, ChatCommands chat)
{
    return m_commands->runCommandBesideChat(std::move(command), std::move(chat));
}
QCoro::Task<void> AppModel::runCommandOnServer(QString command, Server server)
{
    return m_commands->runCommandOnServer(std::move(command), std::move(server));
}
// The connection is passed as a weak pointer and may have become null by the time the task gets to
// use it.
QCoro::Task<void> AppModel::typeCommand(QString command, QString terminalID, QPointer<ServerConnection> connection,
                                        std::optional<QString> chatID)
{
    return m_commands->typeCommand(std::move(command), std::move(terminalID), std::move(connection), std::move(chatID));
}
TypedCommands &AppModel::typedCommands() const
{
    return *m_commands;
}

// ---- ConnectionApp ----

std::optional<Server> AppModel::server(const QUuid &id) const
{
    return m_store->server(id);
}

// Saves asked for by a connection are always deferred; the app's own callers choose through the
// two-argument overload. The second argument also selects that overload: without it this function
// would call itself without end.
void AppModel::saveServer(const Server &server)
{
    saveServer(server, true);
}

QCoro::Task<std::shared_ptr<SshSession>> AppModel::connect(QUuid serverID)
{
    return m_operations->connect(serverID);
}

bool AppModel::deviceLocked() const
{
    // The callable may be unset, and it is tested before the call. A model without it counts the
    // device as not locked.
    return isDeviceLocked && isDeviceLocked();
}

bool AppModel::keyringPending() const
{
    // Held back until the window shows, or being read now.
    return KeyringState::shared().deferred() || m_deviceKeys->keyring().working();
}

bool AppModel::retriesPaused() const
{
    // A fixed answer to a question connections put to their app: this model never holds their
    // retries back.
    return false;
}

LoginMethod AppModel::loginMethodFor(const QUuid &serverID)
{
    return m_sshKeys->loginMethodFor(serverID);
}

QList<ManagedKey> AppModel::keysToTry(const QUuid &serverID)
{
    return m_sshKeys->keysToTry(serverID);
}

// Only the fingerprint is passed on, as the library finds its keys by it.
void AppModel::noteWorkingKey(const ManagedKey &key, const QUuid &serverID)
{
    m_sshKeys->noteWorkingKey(key.fingerprint, serverID);
}

// Answers with the library's record of this device's key, which may be absent.
// m_deviceKeys->deviceKey(), used in deviceKeyLine(), is another call with another type and gives
// a key directly.
std::optional<ManagedKey> AppModel::deviceKey() const
{
    return m_sshKeys->deviceKey();
}

// Uses the devices as sync last saw them and does not refresh them, unlike checkLogin(), because
// this function cannot wait. The result can therefore lag behind the account.
QList<ManagedKey> AppModel::keysElsewhere(const QUuid &serverID)
{
    return m_sshKeys->keysElsewhere(serverID, m_sync->devices(), m_sync->devicesSeen());
}

void AppModel::dropFingerprints(const QUuid &serverID, const QString &user, const QStringList &fingerprints)
{
    m_sshKeys->recordAccess(serverID, user, fingerprints);
}

void AppModel::recordAuthorizedKeys(const QUuid &serverID, const QString &user, const QStringList &fingerprints)
{
    m_sshKeys->noteKeyLogin(serverID, user, fingerprints);
}

std::optional<QString> AppModel::sshPassword(const QUuid &serverID)
{
    return m_passwords->sshPassword(serverID);
}

// Goes through the keyLogin callable set in the constructor, not straight to the free function, so
// replacing the callable changes each login that comes this way.
QCoro::Task<KeyLoginSuccess> AppModel::logInWithKeys(QList<ManagedKey> keys, std::optional<QString> password, Server server,
                                                     std::shared_ptr<SshSession> via)
{
    return keyLogin(std::move(keys), std::move(password), std::move(server), std::move(via));
}

std::optional<QString> AppModel::forwardServerName(const QUuid &serverID) const
{
    // Calls this class's server(), so a server that has been removed gives an empty optional, not
    // an empty name.
    if (const auto record = server(serverID))
        return record->name;
    return std::nullopt;
}

void AppModel::serverConnected(const QUuid &serverID)
{
    m_forwardRunner->serverConnected(serverID);
}

// The name comes with the call, so the runner can still name the server when its record has
// already left the store.
void AppModel::serverDisconnected(const QUuid &serverID, const QString &name)
{
    m_forwardRunner->serverDisconnected(serverID, name);
}

// The model keeps ownership; callers must neither delete the pointer nor hold it past the model's
// life.
ConnectionServices *AppModel::services()
{
    return m_services.get();
}

std::optional<ApprovalKey> AppModel::approvalKey()
{
    return m_deviceKeys->approvalKey();
}

QString AppModel::thisDeviceName() const
{
    // The leading :: is needed: without it the name would mean this very method, which would call
    // itself until the stack ran out.
    return ::thisDeviceName();
}

std::optional<DevicePush> AppModel::devicePush()
{
    return m_deviceKeys->devicePush();
}

std::optional<DevicePush> AppModel::devicePush(const QUuid &serverID)
{
    // No push for this device means none for any server, so the empty optional is returned before
    // the server is looked at.
    auto push = m_deviceKeys->devicePush();
    if (!push)
        return push;
    const auto record = store().server(serverID);
    // The gateway address this device uses may not work from the server, so it is translated using
    // the server's record and the saved forwards. An unknown server has nothing to translate with
    // and ends up like an unreachable gateway: no push target.
    const auto gateway = record ? ServiceReach::addressFrom(push->gateway, *record, forwards().forwards()) : std::nullopt;
    if (!gateway) {
        qCDebug(lcPush, "a server reaches the push gateway only through this app; it gets no push target");
        return std::nullopt;
    }
    // This changes a local copy. The gateway held for the device stays as it was, so the next
    // server starts from the original address and not from this server's version.
    push->gateway = *gateway;
    return push;
}

std::optional<QString> AppModel::serviceForwardedBy() const
{
    if (!AppEnvironment::serviceNamed())
        return std::nullopt;
    // Asks whether the named service is reached through one of the saved forwards, and if so
    // through which server. No named service and no such forward both give an empty optional.
    const auto id = ServiceReach::forwardingServer(AppEnvironment::accountServiceAddress(), forwards().forwards());
    if (!id)
        return std::nullopt;
    const auto record = store().server(*id);
    // A forward can refer to a server that is not in the store. The general words keep the answer
    // present, since an empty one would tell the caller that the service is not forwarded at all.
    return record ? record->name : QCoreApplication::translate("ServiceReach", "a server");
}

std::optional<QString> AppModel::serviceAddressFrom(const QUuid &serverID) const
{
    // Does for the account service what devicePush() does for the push gateway: it gives the
    // address as this server can reach it. It is empty when the server is unknown, when no service
    // is named, or when there is no address that works from there.
    const auto record = store().server(serverID);
    if (!record || !AppEnvironment::serviceNamed())
        return std::nullopt;
    return ServiceReach::addressFrom(AppEnvironment::accountServiceAddress(), *record, forwards().forwards());
}

void AppModel::rememberPushName(const QString &hostname, const QUuid &serverID, const QString &name)
{
    PushServerNames::remember(hostname, serverID, name);
}

QCoro::Task<void> AppModel::syncApiKeys(QUuid serverID)
{
    return m_apiKeySync->run(serverID);
}

void AppModel::setLoginMethod(const std::optional<LoginMethod> &method, const QUuid &serverID)
{
    // Clearing the choice does not remove the entry: an absent method is saved as an explicit
    // login with the device key.
    m_sshKeys->setLoginMethod(method.value_or(LoginMethod::deviceKey()), serverID);
}

SessionModel *AppModel::draftChat() const
{
    // The same pointer as draft(), under the name connections use. It may be null, and the model
    // passed to adoptDraft() can be compared with it.
    return m_window->draft();
}

void AppModel::adoptDraft(SessionModel *model, const QUuid &serverID)
{
    m_new->adoptDraft(model, serverID);
}

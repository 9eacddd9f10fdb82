/*
 * Gives server connections an app model backed by a real key library, an in-memory secret store
 * and tables the test fills. Key questions go on to the library, while servers and passwords come
 * from the tables. connection() and connect() share one map, so a relay reached for another server
 * is the same connection the test sees.
 */
#include "LiveConnectionApp.h"

#include "SshServer.h"

#include "core/Errors.h"
#include "core/keys/SshKeyVault.h"
#include "core/keys/SshKeys.h"
#include "core/sync/SyncDevice.h"
#include "core/ssh/SshSession.h"
#include "core/vault/Vaults.h"
#include "servers/KeyLogin.h"
#include "servers/LoginCheck.h"

#include <stdexcept>

namespace testing_support {
LiveConnectionApp::LiveConnectionApp()
{
    if (!m_folder.isValid())
        throw std::runtime_error("no temporary folder for the key library");
    m_library = std::make_unique<SshKeyLibrary>(m_folder.filePath(QStringLiteral("ssh-keys.json")));
    m_key = m_library->generate(QStringLiteral("test key"), false);
}

// Clearing in the body matters for m_approvalKey too: it is declared after m_connections, so
// member destruction alone would end it first.
LiveConnectionApp::~LiveConnectionApp()
{
    // Connections first: their tasks end while the library and the vault are still there.
    m_connections.clear();
}

QString LiveConnectionApp::privateText(const ManagedKey &key)
{
    return SshKeyVault::software(key.fingerprint).value_or(QString());
}

ManagedKey LiveConnectionApp::addDeviceKey()
{
    const QString name = localDeviceKeyName();
    // The key stays in cachedKey, which logInWithKeys hands to each later login.
    cachedKey = DeviceKey::loadOrCreate(name);
    m_library->refresh(cachedKey->publicLine, name, cachedKey->created);
    const auto record = m_library->deviceKey();
    if (!record)
        throw std::runtime_error("the key library did not record this device's key");
    return *record;
}

Server &LiveConnectionApp::addServer(const QString &name, const SshServer &sshd, std::optional<QUuid> via, const QString &host)
{
    Server record;
    record.name = name;
    record.host = host.isEmpty() ? sshd.host() : host;
    record.port = sshd.port();
    record.user = SshServer::currentUser();
    record.hostKey = sshd.hostKey();
    record.viaID = via;
    return addServer(record);
}

Server &LiveConnectionApp::addServer(const Server &record)
{
    // An existing record with this id is replaced. The reference points into the QHash, so a later
    // insert may invalidate it; keep the id instead.
    return *servers.insert(record.id, record);
}

ServerConnection &LiveConnectionApp::connection(const QUuid &serverID)
{
    // A first lookup leaves a null slot, filled below. The unique_ptr keeps the connection at one
    // address while the map grows.
    auto &slot = m_connections[serverID];
    if (!slot)
        slot = std::make_unique<ServerConnection>(serverID, this);
    return *slot;
}

std::optional<Server> LiveConnectionApp::server(const QUuid &id) const
{
    const auto it = servers.find(id);
    return it == servers.end() ? std::nullopt : std::optional<Server>(*it);
}

void LiveConnectionApp::saveServer(const Server &record)
{
    servers.insert(record.id, record);
}

// The id is taken by value because the coroutine may outlive the caller's variable while it is
// suspended.
QCoro::Task<std::shared_ptr<SshSession>> LiveConnectionApp::connect(QUuid serverID)
{
    // Noted before the checks, so refused attempts count as well.
    relayConnects << serverID;
    const auto record = server(serverID);
    const QString name = record ? record->name : QStringLiteral("the relay");
    const QString attention = name
        + QStringLiteral(", the relay this server is reached through, isn't connected. Check it first.");
    // The relay can be destroyed during the co_await below; the QPointer then turns null, which is
    // checked before it is used again.
    QPointer<ServerConnection> relay = &connection(serverID);
    if (relay->needsLogin())
        throw UserError(attention);
    co_await relay->connect(false);
    if (!relay)
        throw CoreError::notConnected();
    if (auto session = relay->ssh())
        co_return session;
    // A relay that is still retrying gives a plain failure; one that has stopped without a session
    // asks the user to check it.
    if (relay->reconnecting())
        throw CoreError::failed(QStringLiteral("Couldn't reach the relay ") + name + QStringLiteral("."));
    throw UserError(attention);
}

LoginMethod LiveConnectionApp::loginMethodFor(const QUuid &serverID)
{
    return m_library->loginMethodFor(serverID);
}

QList<ManagedKey> LiveConnectionApp::keysToTry(const QUuid &serverID)
{
    return m_library->keysToTry(serverID);
}

void LiveConnectionApp::noteWorkingKey(const ManagedKey &key, const QUuid &serverID)
{
    m_library->noteWorkingKey(key.fingerprint, serverID);
}

std::optional<ManagedKey> LiveConnectionApp::deviceKey() const
{
    return m_library->deviceKey();
}

QList<ManagedKey> LiveConnectionApp::keysElsewhere(const QUuid &serverID)
{
    return m_library->keysElsewhere(serverID, {}, std::nullopt);
}

void LiveConnectionApp::dropFingerprints(const QUuid &serverID, const QString &user, const QStringList &fingerprints)
{
    m_library->recordAccess(serverID, user, fingerprints);
}

void LiveConnectionApp::recordAuthorizedKeys(const QUuid &serverID, const QString &user, const QStringList &fingerprints)
{
    m_library->noteKeyLogin(serverID, user, fingerprints);
}

std::optional<QString> LiveConnectionApp::sshPassword(const QUuid &serverID)
{
    const auto it = passwords.find(serverID);
    return it == passwords.end() ? std::nullopt : std::optional<QString>(*it);
}

QCoro::Task<KeyLoginSuccess> LiveConnectionApp::logInWithKeys(QList<ManagedKey> keys, std::optional<QString> password,
                                                              Server server, std::shared_ptr<SshSession> via)
{
    // This isn't a coroutine, so the count rises at the call, not when the task is awaited. The
    // leading :: picks the free function instead of this method, and &cachedKey requires the app
    // to outlive the task.
    ++logins;
    return ::logInWithKeys(std::move(keys), std::move(password), std::move(server), std::move(via), deviceKey(), &cachedKey);
}

std::optional<ApprovalKey> LiveConnectionApp::approvalKey()
{
    // Kept after the first call, so later calls return the same key.
    if (!m_approvalKey)
        m_approvalKey = ApprovalKey::loadOrCreate();
    return m_approvalKey;
}
} // namespace testing_support

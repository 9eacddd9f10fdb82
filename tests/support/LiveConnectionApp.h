#pragma once

#include "core/keys/HardwareSigner.h"
#include "core/vault/SecretStore.h"
#include "connection/ConnectionApp.h"
#include "connection/ServerConnection.h"
#include "servers/SshKeyLibrary.h"

#include <QHash>
#include <QList>
#include <QTemporaryDir>

#include <map>
#include <memory>
#include <optional>

namespace testing_support {
class SshServer;

// An app model for integration tests of server connections, built from the real pieces: the real
// key login (servers/KeyLogin), a real key library on a temporary file with one generated ed25519
// key whose private half sits in an in-memory vault (installed for the app's lifetime), a table
// of servers, one ServerConnection per server that connects relays on request, and a table of
// saved passwords. Main thread only; install the clock the test wants before making one.
class LiveConnectionApp : public ConnectionApp {
public:
    LiveConnectionApp();
    ~LiveConnectionApp() override;

    // The key library and the key generated in it.
    SshKeyLibrary &keyLibrary() { return *m_library; }
    const ManagedKey &key() const { return m_key; }
    // The private OpenSSH text of a key this app holds (for tests that log in by hand).
    static QString privateText(const ManagedKey &key);
    // Makes this device's own key (an enclave-style key in the vault) and records it in the
    // library, where it becomes the first key to try; returns its record.
    ManagedKey addDeviceKey();

    // A server record for `sshd` as the current user, reached through `via` when given. The host
    // defaults to the sshd's address; its key is pinned.
    Server &addServer(const QString &name, const SshServer &sshd, std::optional<QUuid> via = std::nullopt,
                      const QString &host = {});
    Server &addServer(const Server &record);
    // The server's connection, made on first use (one per server, owned by the app).
    ServerConnection &connection(const QUuid &serverID);
    void setPassword(const QUuid &serverID, const QString &password) { passwords.insert(serverID, password); }

    // ---- ConnectionApp ----
    std::optional<Server> server(const QUuid &id) const override;
    void saveServer(const Server &server) override;
    QCoro::Task<std::shared_ptr<SshSession>> connect(QUuid serverID) override;
    bool deviceLocked() const override { return false; }
    bool retriesPaused() const override { return false; }
    LoginMethod loginMethodFor(const QUuid &serverID) override;
    QList<ManagedKey> keysToTry(const QUuid &serverID) override;
    void noteWorkingKey(const ManagedKey &key, const QUuid &serverID) override;
    void setLoginMethod(const std::optional<LoginMethod> &method, const QUuid &serverID) override
    {
        // No stored method and this device's key mean the same: the library keeps neither.
        m_library->setLoginMethod(method.value_or(LoginMethod::deviceKey()), serverID);
    }
    std::optional<ManagedKey> deviceKey() const override;
    QList<ManagedKey> keysElsewhere(const QUuid &serverID) override;
    void dropFingerprints(const QUuid &serverID, const QString &user, const QStringList &fingerprints) override;
    void recordAuthorizedKeys(const QUuid &serverID, const QString &user, const QStringList &fingerprints) override;
    std::optional<QString> sshPassword(const QUuid &serverID) override;
    QCoro::Task<KeyLoginSuccess> logInWithKeys(QList<ManagedKey> keys, std::optional<QString> password, Server server,
                                               std::shared_ptr<SshSession> via) override;
    void serverConnected(const QUuid &serverID) override { connected << serverID; }
    void serverDisconnected(const QUuid &serverID, const QString &) override { disconnected << serverID; }
    // This device's approval key in the app's vault, made on first use.
    std::optional<ApprovalKey> approvalKey() override;
    // Without the areas of the app or a push target.
    ConnectionServices *services() override { return nullptr; }
    QString thisDeviceName() const override { return QStringLiteral("Test device"); }
    std::optional<DevicePush> devicePush(const QUuid &) override { return std::nullopt; }
    void rememberPushName(const QString &, const QUuid &, const QString &) override {}
    QCoro::Task<void> syncApiKeys(QUuid) override { co_return; }
    SessionModel *draftChat() const override { return nullptr; }
    void adoptDraft(SessionModel *, const QUuid &) override {}

    // What the tests read and set.
    QHash<QUuid, Server> servers;
    QHash<QUuid, QString> passwords;
    std::optional<DeviceKey> cachedKey; // this device's key once a login loaded it
    int logins = 0;                     // key logins started
    QList<QUuid> relayConnects;         // connect() calls, by relay id
    QList<QUuid> connected;             // serverConnected calls
    QList<QUuid> disconnected;          // serverDisconnected calls

private:
    MemorySecretStore m_secrets;
    ScopedSecretStore m_scopedSecrets{m_secrets};
    QTemporaryDir m_folder;
    std::unique_ptr<SshKeyLibrary> m_library;
    ManagedKey m_key;
    std::map<QUuid, std::unique_ptr<ServerConnection>> m_connections;
    std::optional<ApprovalKey> m_approvalKey;
};
} // namespace testing_support

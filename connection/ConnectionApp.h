#pragma once

// What a server connection needs of the app model and the areas it reaches through it (saved
// servers, the key library, saved passwords, the key login, port forwards). The app model
// implements it; tests use a small fake. The connection holds it weakly.

#include "servers/KeyLogin.h"
#include "servers/KeyLoginOutcome.h"
#include "servers/ManagedKey.h"
#include "servers/Server.h"
#include "core/keys/HardwareSigner.h"
#include "connection/wire/RequestParams.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <exception>
#include <memory>
#include <optional>

class ConnectionServices;
class SessionModel;
class SshSession;
struct ServerIdentity;

class ConnectionApp : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Saved servers.
    virtual std::optional<Server> server(const QUuid &id) const = 0;
    // Saves a changed record (the connection writes only the system it learnt).
    virtual void saveServer(const Server &server) = 0;
    // The relay's SSH session for servers reached through `serverID` (connecting it without force).
    virtual QCoro::Task<std::shared_ptr<SshSession>> connect(QUuid serverID) = 0;

    // Device state and app-wide switches.
    virtual bool deviceLocked() const = 0;
    virtual bool retriesPaused() const = 0;
    // Whether this device's keys are still being read from the keyring (its unlock prompt may be
    // up): a login with no key and no password then waits for it rather than failing.
    virtual bool keyringPending() const { return false; }

    // The key library.
    virtual LoginMethod loginMethodFor(const QUuid &serverID) = 0;
    virtual QList<ManagedKey> keysToTry(const QUuid &serverID) = 0;
    virtual void noteWorkingKey(const ManagedKey &key, const QUuid &serverID) = 0;
    virtual std::optional<ManagedKey> deviceKey() const = 0;
    // Keys usable for the server whose private half only the user's other devices hold.
    virtual QList<ManagedKey> keysElsewhere(const QUuid &serverID) = 0;
    virtual void dropFingerprints(const QUuid &serverID, const QString &user, const QStringList &fingerprints) = 0;
    virtual void recordAuthorizedKeys(const QUuid &serverID, const QString &user, const QStringList &fingerprints) = 0;

    // Saved passwords: the server's SSH password, none when there is none; throws when the store
    // cannot be read (for instance while the keyring is locked).
    virtual std::optional<QString> sshPassword(const QUuid &serverID) = 0;
    // Tries the keys in turn, then the password, against the record's host (through `via` when
    // given). Throws KeysRefused, CoreError::authenticationFailed or any other error.
    virtual QCoro::Task<KeyLoginSuccess> logInWithKeys(QList<ManagedKey> keys, std::optional<QString> password, Server server,
                                                       std::shared_ptr<SshSession> via) = 0;

    // Port forwards: start the server's forwards, or make them wait for it.
    virtual void serverConnected(const QUuid &serverID) = 0;
    virtual void serverDisconnected(const QUuid &serverID, const QString &name) = 0;

    // The areas that take what the daemon reports (terminals, openings, browser agent, relay).
    virtual ConnectionServices *services() = 0;

    // This device's approval key, loaded or made once and then cached. Throws when it can be
    // neither loaded nor made (nothing is then registered); none only where no key is kept.
    virtual std::optional<ApprovalKey> approvalKey() = 0;
    // This device's name as the user sees it.
    virtual QString thisDeviceName() const = 0;
    // The push part of "devices.register" for the daemon of `serverID`: this device's push target
    // with its push key, the gateway as that server reaches it; none while there is no target, the
    // push key can be neither loaded nor made, or the server reaches the gateway only through this
    // app.
    virtual std::optional<DevicePush> devicePush(const QUuid &serverID) = 0;
    // Names the server in incoming push messages.
    virtual void rememberPushName(const QString &hostname, const QUuid &serverID, const QString &name) = 0;
    // Makes the daemon hold exactly the API keys chosen for the server; failures stay inside.
    virtual QCoro::Task<void> syncApiKeys(QUuid serverID) = 0;

    // ---- Agents and logins of the typed operations ----
    // The key library: stores the server's login method (clears it when none), saves the library
    // and reports the change to account sync.
    virtual void setLoginMethod(const std::optional<LoginMethod> &method, const QUuid &serverID) = 0;
    // The new chat's model while it is a draft; none without one.
    virtual SessionModel *draftChat() const = 0;
    // A draft's first message made it a chat on the daemon of `serverID`; the connection keeps
    // its model now.
    virtual void adoptDraft(SessionModel *model, const QUuid &serverID) = 0;
};

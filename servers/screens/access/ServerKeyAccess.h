#pragma once

// The SSH operations the access screens run against one saved server outside its daemon: a
// password session beside the connection, the relay's session, and reading, adding and removing
// the lines of the login's authorized keys over the connection's own session. The file is read and
// changed over SFTP by the core layer, which keeps a backup; nothing read from the server or typed
// by the user goes into a shell command.

#include "core/ssh/SshTypes.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <memory>

class AppModel;
class SshSession;
struct Server;

// Each operation finds the server's record first and fails with the not-connected CoreError
// when the app model is gone or the record is not saved. Main thread only.
class ServerKeyAccess {
public:
    ServerKeyAccess(AppModel &app, QUuid serverID);

    // A new session logged in with the password (through the relay when the server has one). The
    // caller owns and closes it. The login's failure passes unchanged.
    QCoro::Task<std::shared_ptr<SshSession>> openPasswordSession(QString password) const;
    // The relay's session for `server`; none for a direct server or one whose relay is itself. A
    // relay chain that runs in a circle fails with RelayLoop before anything connects.
    QCoro::Task<std::shared_ptr<SshSession>> relaySession(Server server) const;
    // Adds a public key line (a plain line of the same key takes the new comment), then reads the
    // file again for the key library; a failure of that read is dropped.
    QCoro::Task<AuthorizedKeyChange> addKeyToServer(QString line) const;
    // Removes a line. Without `anyway` the core layer refuses, with KeyLockout, a removal that
    // could lock the login out. Reads the file again afterwards, as addKeyToServer().
    QCoro::Task<AuthorizedKeyChange> removeKeyFromServer(QString line, bool anyway) const;
    // The login's lines; the fingerprints of those with one are recorded in the key library as
    // what this login's authorized keys hold.
    QCoro::Task<QList<AuthorizedKey>> readAuthorizedKeys() const;

private:
    Server findServer() const;
    // The connection's SSH session, connecting first (without force) when it has none. Fails with
    // KeyAccessProblem::notConnected naming the server when there is still none.
    QCoro::Task<std::shared_ptr<SshSession>> reachSession() const;
    QCoro::Task<void> readAgain() const;

    QPointer<AppModel> m_app;
    QUuid m_serverID;
};

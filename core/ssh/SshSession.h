#pragma once

// SSH sessions and their single logins (the key login and the looks at a server before one are in
// SshLogins.h, where they all go in SshConnector.h).
//
// Every operation is asynchronous and runs off the main thread; results come back to the main
// thread. Failures are CoreError (connectionFailed, hostKeyChanged, authenticationFailed, ssh,
// failed), or VaultError / SignerError where a key is involved. Every login compares the server's
// host key with the pinned one before anything is sent; a different key (or an empty pin) fails
// with CoreError::hostKeyChanged.

#include "core/Errors.h"
#include "core/ssh/SetupTypes.h"
#include "core/ssh/PortForward.h"
#include "core/ssh/ServerIdentity.h"
#include "core/ssh/SshTerminal.h"
#include "core/ssh/SshTypes.h"

#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class FileBrowser;
class HardwareSigner;
class DaemonListener;
class DaemonSessionProtocol;

// One logged-in SSH session. Shared: the app keeps it in its connection, a relay hop keeps its
// relay's session alive. Call on the main thread.
class SshSession : public std::enable_shared_from_this<SshSession> {
public:
    virtual ~SshSession() = default;

    // Logins. `via` is the open session of a relay the connection goes through, or none.
    static QCoro::Task<std::shared_ptr<SshSession>> connectWithPassword(QString host, quint16 port, QString pinnedHostKey, QString user,
                                                                        QString password, std::shared_ptr<SshSession> via = {});
    static QCoro::Task<std::shared_ptr<SshSession>> connectWithPrivateKey(QString host, quint16 port, QString pinnedHostKey, QString user,
                                                                          QString privateOpenssh, std::shared_ptr<SshSession> via = {});
    static QCoro::Task<std::shared_ptr<SshSession>> connectWithHardwareKey(QString host, quint16 port, QString pinnedHostKey, QString user,
                                                                           QString publicKey, std::shared_ptr<HardwareSigner> signer,
                                                                           std::shared_ptr<SshSession> via = {});

    virtual QString host() const = 0;
    virtual quint16 port() const = 0;
    virtual QString user() const = 0;
    // False once closed or once the connection dropped.
    virtual bool isOpen() const = 0;

    // One shell command; exit status, standard output and standard error.
    virtual QCoro::Task<CommandResult> run(QString command) = 0;
    // One shell command with bytes on its standard input (a script, or a sudo password, which so
    // never appears in a command line). Sessions that can't fail with CoreError::failed.
    virtual QCoro::Task<CommandResult> runWithInput(QString command, QByteArray input);
    // One round trip to the server that runs nothing there: ends once the server answered. Fails
    // with CoreError::notConnected when the session has ended. Sessions without a lighter way run
    // "true".
    virtual QCoro::Task<void> keepAlive();
    // The identity query: what the server's machine is (read-only).
    virtual QCoro::Task<ServerIdentity> describeSystem() = 0;
    QCoro::Task<ServerIdentity> identity() { return describeSystem(); }
    // The lines of the login's authorized keys.
    virtual QCoro::Task<QList<AuthorizedKey>> authorizedKeys() = 0;
    // Adds a public key line to the login's authorized keys (over SFTP, after a backup).
    virtual QCoro::Task<AuthorizedKeyChange> addAuthorizedKey(QString line) = 0;
    // Removes a line; refuses when it is the key this session logged in with unless `anyway`.
    virtual QCoro::Task<AuthorizedKeyChange> removeAuthorizedKey(QString line, bool anyway) = 0;
    // The daemon's socket path for this login: $VANTLED_SOCKET when set in the login's
    // environment, else $HOME/.vantled/vantled.sock; none when no socket is there.
    virtual QCoro::Task<std::optional<QString>> findDaemon() = 0;
    // findDaemon(), after starting the daemon Set Up installed when it isn't running (through its
    // user service where one is enabled, else detached with "vantled start": one instance, by its
    // pid file). Sessions without a shell only look.
    virtual QCoro::Task<std::optional<QString>> startDaemon();

    // ---- Set-up (core/setup): the server's platform ("Linux x86_64"), the plan for the given
    // agents (with the version and SHA-256 of the daemon release the app carries, when it does),
    // the plan of what can be removed, running chosen steps and removing items. A failed step is
    // a result with its status; errors are the session's.
    QCoro::Task<QString> platform();
    QCoro::Task<SetupPlan> setupPlan(QStringList agents, std::optional<QString> releaseVersion,
                                     std::optional<QString> releaseSha256);
    QCoro::Task<SetupPlan> removalPlan();
    QCoro::Task<QList<SetupStepResult>> runSteps(QStringList steps, QStringList agents, std::optional<QByteArray> executable,
                                                 std::optional<QString> releaseSha256, std::optional<QString> releaseVersion,
                                                 std::optional<QString> password);
    QCoro::Task<QList<SetupStepResult>> removeItems(QStringList items, std::optional<QString> password);
    virtual QCoro::Task<std::shared_ptr<SshTerminal>> openShell(int cols, int rows) = 0;
    // sudo with the password on standard input; every argument quoted.
    virtual QCoro::Task<AdminFileRead> adminRead(QString path, std::optional<QString> password) = 0;
    // A folder's entries as `parseAdminListing` reads them (NUL-separated records).
    virtual QCoro::Task<AdminFileRead> adminList(QString path, std::optional<QString> password) = 0;
    // A file or folder and everything below it, as `parseAdminTree` reads it.
    virtual QCoro::Task<AdminFileRead> adminTree(QString path, std::optional<QString> password) = 0;
    // A file's bytes through sudo, handed to `sink` on the I/O thread as they come (false from the
    // sink stops the read, which then comes back as tooMuch); the bytes outcome carries no data.
    virtual QCoro::Task<AdminFileRead> adminStream(QString path, std::optional<QString> password,
                                                   std::function<bool(const char *, qsizetype)> sink) = 0;
    // chown through sudo: `ownerGroup` is OWNER:GROUP (names or numbers).
    virtual QCoro::Task<AdminFileRead> adminChown(QString path, QString ownerGroup, bool recursive,
                                                  std::optional<QString> password) = 0;
    // How many items a path holds, itself included, as the login sees them; none when unknown.
    virtual QCoro::Task<std::optional<quint64>> itemCount(QString path) = 0;
    // The login's files over an SFTP channel of this session.
    virtual QCoro::Task<std::shared_ptr<FileBrowser>> openFileBrowser() = 0;
    // The login's files over SFTP: what is at a path (none when nothing is), and up to `length`
    // bytes of a file from `offset`. A refused read fails with a text beginning "only an
    // administrator can open ".
    virtual QCoro::Task<std::optional<RemoteFileInfo>> fileInfo(QString path) = 0;
    virtual QCoro::Task<QByteArray> readFile(QString path, qint64 offset, qint64 length) = 0;
    // The server's users and groups and the login's own ids.
    virtual QCoro::Task<ServerAccounts> accounts() = 0;
    // Stops and removes the daemon of this login (and its history / installed agents).
    virtual QCoro::Task<DaemonUninstallReport> removeDaemon(bool keepHistory, bool removeAgents) = 0;

    // A daemon session over a channel to the socket findDaemon() names. The greeting has been
    // read when it returns; the listener is called on the session's I/O thread.
    virtual QCoro::Task<std::shared_ptr<DaemonSessionProtocol>> openDaemonSession(QString client, QStringList features,
                                                                                  std::shared_ptr<DaemonListener> listener) = 0;
    virtual QCoro::Task<std::shared_ptr<DaemonSessionProtocol>> openSideDaemonSession(QString client,
                                                                                      std::shared_ptr<DaemonListener> listener) = 0;

    // A port forward over this session (each connection through it is a channel of its own).
    // Fails with CoreError::portTaken when a local port is taken, CoreError::failed when the
    // server refuses a remote port or a listener cannot be made, CoreError::notConnected when the
    // session has ended. Sessions that cannot forward fail with CoreError::failed.
    virtual QCoro::Task<std::shared_ptr<PortForward>> openForward(ForwardSetup setup);

    // Ends the session and every channel on it; never throws.
    virtual QCoro::Task<void> close() = 0;
};

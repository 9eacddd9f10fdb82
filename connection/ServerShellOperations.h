#pragma once

// What a connection does on its server over SSH rather than through the daemon: sudo reads and
// listings, the server's users and groups, installing a key to log in with, installing the
// carried daemon and removing it.

#include "core/Clock.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class FileBrowser;
class ServerConnection;
class SshSession;
struct AdminFileRead;
struct AuthorizedKeyChange;
struct DaemonRelease;
struct DaemonUninstallReport;
struct ManagedKey;
struct ServerAccounts;
struct InstalledService;
struct ServiceInstallResult;
enum class ServiceListen;

// Each operation uses the connection's SSH session, connecting first (without force) when there is
// none, and throws the connection-closed error when that brings none. The password goes to sudo on
// standard input and never into a log or an error text. Owned by its connection; main thread only.
class ServerShellOperations {
public:
    explicit ServerShellOperations(ServerConnection &connection);
    ServerShellOperations(const ServerShellOperations &) = delete;
    ServerShellOperations &operator=(const ServerShellOperations &) = delete;

    QCoro::Task<AdminFileRead> sudoReadFile(QString path, std::optional<QString> password);
    QCoro::Task<AdminFileRead> sudoListFolder(QString path, std::optional<QString> password);
    // The server's users and groups.
    QCoro::Task<ServerAccounts> serverAccounts();
    // chown OWNER:GROUP through sudo, within 600 s when recursive and 60 s otherwise.
    QCoro::Task<AdminFileRead> sudoChown(QString path, QString ownerGroup, bool recursive, std::optional<QString> password);
    // How many items the path holds, itself included; none when that can't be told within 5 s or
    // there is no SSH session (no connection is started for it).
    QCoro::Task<std::optional<quint64>> itemCount(QString path);
    // The connection's kept file browser, else one opened on its SSH session (connecting first)
    // and kept.
    QCoro::Task<std::shared_ptr<FileBrowser>> openFileBrowser();
    // Installs the key through `over` (a session the caller opened), makes it the server's login
    // method unless it is this device's own key, and logs in again.
    QCoro::Task<AuthorizedKeyChange> useKey(ManagedKey key, std::shared_ptr<SshSession> over);
    // Removes the daemon; on success AI is remembered off and the link is made again, without a
    // daemon.
    QCoro::Task<DaemonUninstallReport> removeDaemon(bool keepHistory, bool removeAgents);
    // Installs the daemon the app carries (from `folder`) over the SSH session and restarts it on
    // the server, within installLimit; then the link is made again, to the new daemon. Returns the
    // installed release.
    QCoro::Task<DaemonRelease> updateDaemon(QString folder);
    // Installs the account service the app carries (from `folder`) for the login user and starts
    // it on the server's loopback `port`, within installLimit. The link to the daemon is left as it is.
    QCoro::Task<ServiceInstallResult> installService(quint16 port, QString folder, ServiceListen listen, int alsoTry = 0);
    // Starts the account service installed there again (stopping a copy that runs) on `port`,
    // within startLimit, and reads its pin.
    QCoro::Task<ServiceInstallResult> startService(quint16 port, ServiceListen listen);
    // The account service installed for the login user, or none, within accountsLimit.
    QCoro::Task<std::optional<InstalledService>> lookAtService();
    // Makes the ordinary login `name` on a server reached as root, with a home of its own and
    // `keyLine` (this device's public key) as its only authorized key, within accountsLimit.
    // Refuses a name that is not a plain login name, and a login that exists already (its keys are
    // never touched). Throws UserError saying why.
    QCoro::Task<void> createLogin(QString name, QString keyLine);
    // The fixed script it runs, for the tests that run it.
    static QByteArray createLoginScript();

    Duration sudoReadLimit = seconds(60);
    Duration sudoListLimit = seconds(60);
    Duration accountsLimit = seconds(20);
    Duration chownLimit = seconds(60);
    Duration recursiveChownLimit = seconds(600);
    Duration countLimit = seconds(5);
    Duration installLimit = seconds(600);
    Duration startLimit = seconds(60);

private:
    // The SSH session to use, connecting first when there is none.
    QCoro::Task<std::shared_ptr<SshSession>> liveSsh();

    ServerConnection &m_connection;
};

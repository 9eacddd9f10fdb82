#include "connection/ServerShellOperations.h"

#include "core/Deadline.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/ssh/SshSession.h"
#include "connection/ConnectionApp.h"
#include "connection/ConnectionPlatform.h"
#include "connection/ServerConnection.h"
#include "servers/DaemonInstall.h"
#include "servers/CarriedUpload.h"
#include "servers/ServiceInstall.h"

#include <QCoreApplication>
#include <QPointer>

namespace {
// Awaits a call on `session`, keeping the session alive until the call ends, also when a deadline
// gave up on it first or the connection dropped the session meanwhile.
template <typename T>
QCoro::Task<T> holding(std::shared_ptr<SshSession> session, QCoro::Task<T> call)
{
    co_return co_await std::move(call);
}
} // namespace

ServerShellOperations::ServerShellOperations(ServerConnection &connection) : m_connection(connection) {}

QCoro::Task<std::shared_ptr<SshSession>> ServerShellOperations::liveSsh()
{
    // Copies: co_return moves from what it names.
    if (m_connection.ssh())
        co_return std::shared_ptr<SshSession>(m_connection.ssh());
    QPointer<ServerConnection> self(&m_connection);
    co_await m_connection.connect(false);
    if (!self || !m_connection.ssh())
        throw CoreError::notConnected();
    co_return std::shared_ptr<SshSession>(m_connection.ssh());
}

QCoro::Task<AdminFileRead> ServerShellOperations::sudoReadFile(QString path, std::optional<QString> password)
{
    auto session = co_await liveSsh();
    auto read = session->adminRead(std::move(path), std::move(password));
    auto limited = withDeadline(sudoReadLimit, holding(std::move(session), std::move(read)));
    co_return co_await std::move(limited);
}

QCoro::Task<AdminFileRead> ServerShellOperations::sudoListFolder(QString path, std::optional<QString> password)
{
    auto session = co_await liveSsh();
    auto listing = session->adminList(std::move(path), std::move(password));
    auto limited = withDeadline(sudoListLimit, holding(std::move(session), std::move(listing)));
    co_return co_await std::move(limited);
}

QByteArray ServerShellOperations::createLoginScript()
{
    // Exit 2: a name or key that can't be used; 3: not root; 4: the login exists; 5: no useradd.
    return R"SH(name="$1"; key="$2"
case "$name" in ''|root|[!a-z_]*|*[!a-z0-9_-]*) echo "\"$name\" can't be a login name" >&2; exit 2 ;; esac
case "$key" in ssh-*|ecdsa-*|sk-*) ;; *) echo "the key is not a public key line" >&2; exit 2 ;; esac
[ "$(id -u)" = 0 ] || { echo "only root can make a login, and this login isn't root" >&2; exit 3; }
if id "$name" >/dev/null 2>&1; then echo "a login named $name is on the server already" >&2; exit 4; fi
command -v useradd >/dev/null 2>&1 || { echo "the server has no useradd" >&2; exit 5; }
useradd --create-home --shell /bin/sh "$name" || exit 6
home=$(getent passwd "$name" | cut -d: -f6)
group=$(id -gn "$name")
[ -n "$home" ] && [ -d "$home" ] || { echo "the new login has no home folder" >&2; exit 6; }
umask 077
install -d -m 0700 -o "$name" -g "$group" "$home/.ssh" || exit 6
printf '%s\n' "$key" >"$home/.ssh/authorized_keys.new" && chown "$name:$group" "$home/.ssh/authorized_keys.new" \
  && chmod 0600 "$home/.ssh/authorized_keys.new" && mv "$home/.ssh/authorized_keys.new" "$home/.ssh/authorized_keys" || exit 6
)SH";
}

QCoro::Task<void> ServerShellOperations::createLogin(QString name, QString keyLine)
{
    // One line only: a line feed in it would be a second key.
    if (keyLine.contains(QLatin1Char('\n')) || keyLine.contains(QLatin1Char('\r')))
        throw UserError(
            QCoreApplication::translate("ServerShellOperations", "This device's key can't be given to the new login."));
    auto session = co_await liveSsh();
    const QString command = CarriedUpload::scriptCommand(QStringLiteral("vantle-make-login"), createLoginScript(),
                                                         {name, keyLine.trimmed()});
    auto run = session->run(command);
    const CommandResult result = co_await withDeadline(accountsLimit, holding(std::move(session), std::move(run)));
    if (!result.succeeded())
        throw UserError(CarriedUpload::failureText(
            QCoreApplication::translate("ServerShellOperations", "The login %1 wasn't made.").arg(name), result));
}

QCoro::Task<ServerAccounts> ServerShellOperations::serverAccounts()
{
    auto session = co_await liveSsh();
    auto read = session->accounts();
    auto limited = withDeadline(accountsLimit, holding(std::move(session), std::move(read)));
    co_return co_await std::move(limited);
}

QCoro::Task<AdminFileRead> ServerShellOperations::sudoChown(QString path, QString ownerGroup, bool recursive,
                                                            std::optional<QString> password)
{
    auto session = co_await liveSsh();
    auto change = session->adminChown(std::move(path), std::move(ownerGroup), recursive, std::move(password));
    auto limited = withDeadline(recursive ? recursiveChownLimit : chownLimit, holding(std::move(session), std::move(change)));
    co_return co_await std::move(limited);
}

QCoro::Task<std::optional<quint64>> ServerShellOperations::itemCount(QString path)
{
    std::shared_ptr<SshSession> session = m_connection.ssh();
    if (!session)
        co_return std::nullopt;
    try {
        auto count = session->itemCount(std::move(path));
        auto limited = withDeadline(countLimit, holding(std::move(session), std::move(count)));
        co_return co_await std::move(limited);
    } catch (const std::exception &error) {
        qCInfo(lcFiles) << "counting the items of a server folder failed:" << error.what();
    }
    co_return std::nullopt;
}

QCoro::Task<std::shared_ptr<FileBrowser>> ServerShellOperations::openFileBrowser()
{
    if (m_connection.fileBrowser)
        co_return std::shared_ptr<FileBrowser>(m_connection.fileBrowser);
    QPointer<ServerConnection> self(&m_connection);
    co_await m_connection.connect(false);
    if (!self || !m_connection.ssh())
        throw CoreError::notConnected();
    const std::shared_ptr<SshSession> session = m_connection.ssh();
    std::shared_ptr<FileBrowser> browser = co_await session->openFileBrowser();
    if (!self)
        throw CoreError::notConnected();
    // A browser of a session the connection has let go of is not kept.
    if (m_connection.ssh() == session)
        m_connection.fileBrowser = browser;
    co_return browser;
}

QCoro::Task<AuthorizedKeyChange> ServerShellOperations::useKey(ManagedKey key, std::shared_ptr<SshSession> over)
{
    if (!m_connection.app || !over)
        throw CoreError::notConnected();
    QPointer<ServerConnection> self(&m_connection);
    const AuthorizedKeyChange change = co_await over->addAuthorizedKey(key.publicLine);
    if (!self)
        co_return change;
    // This device's own key is found without a stored method.
    if (key.kind != ManagedKey::Kind::device && m_connection.app)
        m_connection.app->setLoginMethod(LoginMethod::key(key.fingerprint), m_connection.serverID);
    m_connection.reset();
    co_await m_connection.connect(false);
    co_return change;
}

QCoro::Task<DaemonUninstallReport> ServerShellOperations::removeDaemon(bool keepHistory, bool removeAgents)
{
    auto session = co_await liveSsh();
    QPointer<ServerConnection> self(&m_connection);
    const DaemonUninstallReport report = co_await session->removeDaemon(keepHistory, removeAgents);
    if (!self)
        co_return report;
    // The server is SSH and files only now.
    m_connection.connectionPlatform().rememberAI(false);
    m_connection.reset();
    co_await m_connection.connect(false);
    co_return report;
}

QCoro::Task<DaemonRelease> ServerShellOperations::updateDaemon(QString folder)
{
    auto session = co_await liveSsh();
    QPointer<ServerConnection> self(&m_connection);
    auto install = DaemonInstall::install(session, std::move(folder));
    auto limited = withDeadline(installLimit, holding(std::move(session), std::move(install)));
    const DaemonRelease installed = co_await std::move(limited);
    if (!self)
        co_return installed;
    // The old daemon is gone: the link is made again, to the one just installed.
    m_connection.reset();
    co_await m_connection.connect(false);
    co_return installed;
}

QCoro::Task<ServiceInstallResult> ServerShellOperations::installService(quint16 port, QString folder, ServiceListen listen,
                                                                        int alsoTry)
{
    auto session = co_await liveSsh();
    auto install = ServiceInstall::install(session, port, std::move(folder), listen, alsoTry);
    co_return co_await withDeadline(installLimit, holding(std::move(session), std::move(install)));
}

QCoro::Task<ServiceInstallResult> ServerShellOperations::startService(quint16 port, ServiceListen listen)
{
    auto session = co_await liveSsh();
    auto start = ServiceInstall::start(session, port, listen);
    co_return co_await withDeadline(startLimit, holding(std::move(session), std::move(start)));
}

QCoro::Task<std::optional<InstalledService>> ServerShellOperations::lookAtService()
{
    auto session = co_await liveSsh();
    auto look = ServiceInstall::look(session);
    co_return co_await withDeadline(accountsLimit, holding(std::move(session), std::move(look)));
}

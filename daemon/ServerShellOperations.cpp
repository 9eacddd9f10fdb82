/*
 * Does the work on a server that goes over SSH rather than through the daemon: reads with sudo,
 * the account list, adding a login key and removing the daemon. All but useKey take their session
 * from liveSsh, while useKey works on the session it is given. The three reads run under a time
 * limit, the two changes set none here. After a change the connection is reset and opened again,
 * so that it starts from the server's new state.
 */
#include "daemon/ServerShellOperations.h"

#include "core/Deadline.h"
#include "core/Errors.h"
#include "core/ssh/SshSession.h"
#include "daemon/ConnectionApp.h"
#include "daemon/ConnectionPlatform.h"
#include "daemon/ServerConnection.h"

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

// Returns the current session, connecting first if there is none. Throws notConnected if the
// connection disappears meanwhile or still has no session afterwards.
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
    // The call is made in its own statement. Within one expression the order of the arguments is
    // not fixed, so session could be moved away before it is used.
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

QCoro::Task<ServerAccounts> ServerShellOperations::serverAccounts()
{
    auto session = co_await liveSsh();
    auto read = session->accounts();
    auto limited = withDeadline(accountsLimit, holding(std::move(session), std::move(read)));
    co_return co_await std::move(limited);
}

// The key is added on the server before anything changes here: if that throws, the stored login
// method and the current link remain. If the connection goes during the wait, the result is still
// returned, without a reconnect.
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
    // The old link still belongs to the removed daemon, so it is dropped before connecting anew.
    m_connection.reset();
    co_await m_connection.connect(false);
    co_return report;
}

// What the connection does on the server over SSH rather than through the daemon: sudo reads and
// listings, the server's users and groups, installing a key to log in with, and removing the
// daemon.

#include "daemon/ServerConnection.h"

#include "core/Deadline.h"
#include "core/ssh/SshSession.h"

namespace {
// Awaits a call on `session`, keeping the session alive until the call ends, also when a deadline
// gave up on it first or the connection dropped the session meanwhile.
template <typename T>
QCoro::Task<T> holding(std::shared_ptr<SshSession> session, QCoro::Task<T> call)
{
    co_return co_await std::move(call);
}
} // namespace

QCoro::Task<std::shared_ptr<SshSession>> ServerConnection::liveSsh()
{
    // Copies: co_return moves from what it names.
    if (m_ssh)
        co_return std::shared_ptr<SshSession>(m_ssh);
    QPointer<ServerConnection> self(this);
    co_await connect(false);
    if (!self || !m_ssh)
        throw CoreError::notConnected();
    co_return std::shared_ptr<SshSession>(m_ssh);
}

QCoro::Task<AdminFileRead> ServerConnection::sudoReadFile(QString path, std::optional<QString> password)
{
    auto session = co_await liveSsh();
    auto read = session->adminRead(std::move(path), std::move(password));
    auto limited = withDeadline(sudoReadLimit, holding(std::move(session), std::move(read)));
    co_return co_await std::move(limited);
}

QCoro::Task<AdminFileRead> ServerConnection::sudoListFolder(QString path, std::optional<QString> password)
{
    auto session = co_await liveSsh();
    auto listing = session->adminList(std::move(path), std::move(password));
    auto limited = withDeadline(sudoListLimit, holding(std::move(session), std::move(listing)));
    co_return co_await std::move(limited);
}

QCoro::Task<ServerAccounts> ServerConnection::serverAccounts()
{
    auto session = co_await liveSsh();
    auto read = session->accounts();
    auto limited = withDeadline(accountsLimit, holding(std::move(session), std::move(read)));
    co_return co_await std::move(limited);
}

QCoro::Task<AuthorizedKeyChange> ServerConnection::useKey(ManagedKey key, std::shared_ptr<SshSession> over)
{
    if (!app || !over)
        throw CoreError::notConnected();
    QPointer<ServerConnection> self(this);
    const AuthorizedKeyChange change = co_await over->addAuthorizedKey(key.publicLine);
    if (!self)
        co_return change;
    // This device's own key is found without a stored method.
    if (key.kind != ManagedKey::Kind::device && app)
        app->setLoginMethod(LoginMethod::key(key.fingerprint), serverID);
    reset();
    co_await connect(false);
    co_return change;
}

QCoro::Task<DaemonUninstallReport> ServerConnection::removeDaemon(bool keepHistory, bool removeAgents)
{
    auto session = co_await liveSsh();
    QPointer<ServerConnection> self(this);
    const DaemonUninstallReport report = co_await session->removeDaemon(keepHistory, removeAgents);
    if (!self)
        co_return report;
    // The server is SSH and files only now.
    rememberAI(false);
    reset();
    co_await connect(false);
    co_return report;
}

/*
 * Runs SSH work for one saved server, looking its record up in the store for each operation
 * instead of keeping a copy. Password logins go through relaySession() first and then open a
 * session of their own. Key reads and changes share reachSession(), which reuses the connection's
 * session or connects. Both changes end in readAgain(), so the key library hears about the new
 * file contents. Since the app model can go away while a coroutine waits, pointers are tested
 * again after such waits.
 */
#include "servers/screens/access/ServerKeyAccess.h"

#include "app/model/AppModel.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/ssh/SshSession.h"
#include "connection/ConnectionRules.h"
#include "connection/ServerConnection.h"
#include "servers/KeyAccessProblem.h"
#include "servers/ServerStore.h"
#include "servers/SshKeyLibrary.h"
#include "servers/access/PasswordSession.h"

#include <QCoreApplication>

ServerKeyAccess::ServerKeyAccess(AppModel &app, QUuid serverID) : m_app(&app), m_serverID(serverID) {}

// Returns a copy, so callers can keep using the record across a co_await even if the store changes
// meanwhile.
Server ServerKeyAccess::findServer() const
{
    if (!m_app)
        throw CoreError::notConnected();
    const auto record = m_app->store().server(m_serverID);
    if (!record)
        throw CoreError::notConnected();
    return *record;
}

QCoro::Task<std::shared_ptr<SshSession>> ServerKeyAccess::relaySession(Server server) const
{
    QPointer<AppModel> app = m_app;
    if (!app || !server.viaID || *server.viaID == server.id)
        co_return std::shared_ptr<SshSession>{};
    // Only saved servers can be relays: follow the chain from this server's relay.
    const QList<QUuid> loop = ConnectionRules::relayLoop(server.id, [app, &server](const QUuid &id) -> std::optional<QUuid> {
        // The record passed in is judged by its own viaID, even where the stored one differs. If A
        // goes through B and B through A, the walk comes back to A and the names are reported.
        if (id == server.id)
            return server.viaID;
        const auto s = app ? app->store().server(id) : std::nullopt;
        return s ? s->viaID : std::nullopt;
    });
    if (!loop.isEmpty()) {
        QStringList names;
        for (const auto &id : loop) {
            const auto s = id == server.id ? std::optional(server) : app->store().server(id);
            names << (s ? s->name : QCoreApplication::translate("ServerKeyAccess", "a removed server"));
        }
        throw RelayLoop(ServerConnection::relayLoopText(names));
    }
    co_return co_await app->connect(*server.viaID);
}

QCoro::Task<std::shared_ptr<SshSession>> ServerKeyAccess::openPasswordSession(QString password) const
{
    const Server server = findServer();
    auto via = co_await relaySession(server);
    // The leading :: picks the free function; without it the name would find this one-argument
    // member. For a direct server `via` is null.
    co_return co_await ::openPasswordSession(std::move(password), server, std::move(via));
}

QCoro::Task<std::shared_ptr<SshSession>> ServerKeyAccess::reachSession() const
{
    const Server server = findServer();
    // The connection can be deleted during connect(), hence the guarded pointer and the second
    // test after the wait.
    QPointer<ServerConnection> connection(&m_app->connection(m_serverID));
    if (!connection->ssh()) {
        co_await connection->connect(false);
        if (!connection || !m_app)
            throw CoreError::notConnected();
    }
    // Asked again after connecting, because connect() can return without leaving a session.
    if (auto session = connection->ssh())
        co_return session;
    throw KeyAccessProblem::notConnected(QCoreApplication::translate("KeyAccessProblem", "Couldn't connect to ") + server.name
                                         + QLatin1Char('.'));
}

// Swallows standard exceptions, so addKeyToServer() and removeKeyFromServer() still return their
// result when only the second read fails.
QCoro::Task<void> ServerKeyAccess::readAgain() const
{
    try {
        co_await readAuthorizedKeys();
    } catch (const std::exception &error) {
        // The change itself went through; the list is read again the next time it is shown.
        qCInfo(lcServers, "reading a server's authorized keys again failed: %s", qUtf8Printable(errorText(error)));
    }
}

QCoro::Task<AuthorizedKeyChange> ServerKeyAccess::addKeyToServer(QString line) const
{
    const auto session = co_await reachSession();
    // An error here leaves the coroutine at once, so the list is read again only after a change
    // that went through.
    const AuthorizedKeyChange change = co_await session->addAuthorizedKey(std::move(line));
    co_await readAgain();
    co_return change;
}

QCoro::Task<AuthorizedKeyChange> ServerKeyAccess::removeKeyFromServer(QString line, bool anyway) const
{
    const auto session = co_await reachSession();
    const AuthorizedKeyChange change = co_await session->removeAuthorizedKey(std::move(line), anyway);
    co_await readAgain();
    co_return change;
}

QCoro::Task<QList<AuthorizedKey>> ServerKeyAccess::readAuthorizedKeys() const
{
    const auto session = co_await reachSession();
    const QList<AuthorizedKey> lines = co_await session->authorizedKeys();
    if (!m_app)
        co_return lines;
    // Looked up after the waits: a server removed meanwhile gets no entry, but the caller still
    // receives the lines.
    const auto record = m_app->store().server(m_serverID);
    if (!record)
        co_return lines;
    QStringList fingerprints;
    // Three lines of which one has no fingerprint give two fingerprints here, while all three
    // lines are returned.
    for (const auto &entry : lines)
        if (entry.fingerprint)
            fingerprints << *entry.fingerprint;
    m_app->sshKeys().noteKeyLogin(m_serverID, record->user, fingerprints);
    co_return lines;
}

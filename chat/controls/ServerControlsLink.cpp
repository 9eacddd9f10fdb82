/*
 * Answers the composer controls from a connection it holds weakly, and from callbacks for the
 * rest. Getters ask again on each call and fall back to an idle, empty or false value once the
 * connection is gone. The connection's signals are merged into one changed, which doesn't say what
 * changed, so a listener has to read again whatever it shows.
 */
#include "chat/controls/ServerControlsLink.h"

#include "core/Errors.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"

ServerControlsLink::ServerControlsLink(ServerConnection *connection, Hands hands, QObject *parent)
    : ControlsServer(parent), m_connection(connection), m_hands(std::move(hands))
{
    if (!connection)
        return;
    // The braced list compiles because these signals share one member pointer type; a signal with
    // other parameters needs its own connect.
    for (auto signal :
         {&ServerConnection::helloChanged, &ServerConnection::stateChanged, &ServerConnection::waitingForUnlockChanged,
          &ServerConnection::reconnectingChanged, &ServerConnection::needsLoginChanged, &ServerConnection::agentsChanged})
        connect(connection, signal, this, &ControlsServer::changed);
}

QUuid ServerControlsLink::serverID() const
{
    return m_connection ? m_connection->serverID : QUuid();
}

std::optional<QString> ServerControlsLink::serverName() const
{
    // Calling an empty std::function throws, so this and the other hands are tested before use.
    return m_hands.serverName ? m_hands.serverName() : std::nullopt;
}

ControlsServer::Link ServerControlsLink::link() const
{
    if (!m_connection)
        return Link::idle;
    // The cast goes by number, so both enums must keep matching values; reordering one would show
    // a wrong state without a compile error.
    return static_cast<Link>(m_connection->state().kind);
}

QString ServerControlsLink::failureText() const
{
    return m_connection ? m_connection->state().text : QString();
}

bool ServerControlsLink::reconnecting() const
{
    return m_connection && m_connection->reconnecting();
}

bool ServerControlsLink::waitingForUnlock() const
{
    return m_connection && m_connection->waitingForUnlock();
}

bool ServerControlsLink::needsLogin() const
{
    return m_connection && m_connection->needsLogin();
}

bool ServerControlsLink::isWindowsWithoutAgents() const
{
    return m_connection && m_connection->isWindowsWithoutAgents();
}

bool ServerControlsLink::aiOff() const
{
    return m_connection && m_connection->aiOff();
}

std::optional<QString> ServerControlsLink::daemonVersion() const
{
    // The version is part of hello, so there is none until the connection has one.
    if (!m_connection || !m_connection->hello())
        return std::nullopt;
    return m_connection->hello()->daemon.version;
}

QList<AgentInfo> ServerControlsLink::agents() const
{
    return m_connection ? m_connection->agents() : QList<AgentInfo>();
}

// The agent is taken by value, since a reference could dangle once the coroutine suspends. A
// missing connection reaches the awaiting caller as an exception, unlike in the getters.
QCoro::Task<QList<ConfigOption>> ServerControlsLink::agentOptions(QString agent)
{
    QPointer<ServerConnection> connection = m_connection;
    if (!connection)
        throw CoreError::notConnected();
    co_return co_await connection->agentOptions(agent);
}

int ServerControlsLink::keysFor(const QString &envName) const
{
    return m_hands.keysFor ? m_hands.keysFor(envName) : 0;
}

std::optional<QString> ServerControlsLink::keyLabel(const QString &fingerprint) const
{
    return m_hands.keyLabel ? m_hands.keyLabel(fingerprint) : std::nullopt;
}

void ServerControlsLink::tryAgain()
{
    // The task holds a guarded copy of the pointer and not this, so it can outlive the link, and
    // it does nothing if the connection is gone.
    QPointer<ServerConnection> connection = m_connection;
    startTask("draft try again", [connection](TaskHandle) -> QCoro::Task<void> {
        if (connection)
            co_await connection->connect(false);
    });
}

void ServerControlsLink::requestLogIn()
{
    if (m_hands.logIn)
        m_hands.logIn();
}

void ServerControlsLink::turnOnAI()
{
    if (m_hands.turnOnAI)
        m_hands.turnOnAI();
}

void ServerControlsLink::openChat(const QString &chatID)
{
    if (m_hands.openChat)
        m_hands.openChat(chatID);
}

ApiKeyLibrary *ServerControlsLink::keyLibrary() const
{
    return m_hands.keyLibrary ? m_hands.keyLibrary() : nullptr;
}

/*
 * Answers the composer's questions about its server by reading the ServerConnection at the moment
 * of the call, without keeping a copy. Several connection signals are merged into one changed
 * signal, after which the views ask again. The connection is held weakly: once it is gone, the
 * getters that read it answer idle, false or none.
 */
#include "chat/composer/ServerComposerLink.h"

#include "core/Errors.h"
#include "connection/ServerConnection.h"

ServerComposerLink::ServerComposerLink(ServerConnection *connection, std::function<bool()> hasRecord, std::function<void()> logIn,
                                       QObject *parent)
    : ComposerServer(parent), m_connection(connection), m_hasRecord(std::move(hasRecord)), m_logIn(std::move(logIn))
{
    if (!connection)
        return;
    // The list has one element type, so a signal added here must have the same signature as the
    // others.
    for (auto signal :
         {&ServerConnection::helloChanged, &ServerConnection::stateChanged, &ServerConnection::waitingForUnlockChanged,
          &ServerConnection::reconnectingChanged, &ServerConnection::needsLoginChanged, &ServerConnection::schedulesChanged})
        connect(connection, signal, this, &ComposerServer::changed);
}

std::optional<QString> ServerComposerLink::daemonVersion() const
{
    // The version is known only while the connection holds a hello.
    if (!m_connection || !m_connection->hello())
        return std::nullopt;
    return m_connection->hello()->daemon.version;
}

ComposerServer::Link ServerComposerLink::link() const
{
    if (!m_connection)
        return Link::idle;
    // The cast goes by number, so Link and the connection's state kinds must keep the same values
    // in the same order.
    return static_cast<Link>(m_connection->state().kind);
}

bool ServerComposerLink::waitingForUnlock() const
{
    return m_connection && m_connection->waitingForUnlock();
}

bool ServerComposerLink::reconnecting() const
{
    return m_connection && m_connection->reconnecting();
}

bool ServerComposerLink::needsLogin() const
{
    return m_connection && m_connection->needsLogin();
}

bool ServerComposerLink::hasServerRecord() const
{
    return m_hasRecord && m_hasRecord();
}

bool ServerComposerLink::hasSchedule(const QString &chatID) const
{
    return m_connection && m_connection->schedule(chatID).has_value();
}

// The arguments are taken by value so that they live in the coroutine and outlast the caller's own
// while it is suspended.
QCoro::Task<void> ServerComposerLink::createRepeat(QString chatID, QString prompt, ScheduleEvery every, bool goal)
{
    if (!m_connection)
        throw CoreError::notConnected();
    co_await m_connection->createRepeat(chatID, prompt, every, goal);
}

void ServerComposerLink::requestLogIn()
{
    if (m_logIn)
        m_logIn();
}

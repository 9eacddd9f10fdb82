/*
 * Chooses which of three controls a server's row shows and runs the reconnect behind the button.
 * Two inputs decide the mode: the connection's signals and the button's own m_trying flag. Both
 * lead to update(), which recomputes the mode through modeOf() and emits modeChanged only when it
 * differs.
 */
#include "app/sidebar/ServerReconnectButton.h"

#include "app/sidebar/ServerReachability.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"

ServerReconnectButton::ServerReconnectButton(QObject *parent) : QObject(parent) {}

QString ServerReconnectButton::modeOf(const ServerConnection &connection, bool trying)
{
    // Tested ahead of `trying`, so the mark replaces the spinner as soon as the link is up, even
    // if reconnectNow() has not returned yet. A failed link gives "spinner" while trying and
    // "button" otherwise.
    if (ServerReachability::linkUp(connection) || ServerReachability::atRest(connection) || connection.waitingForUnlock())
        return QStringLiteral("reachability");
    if (trying || connection.state().is(ServerConnection::State::Kind::connecting))
        return QStringLiteral("spinner");
    return QStringLiteral("button");
}

ServerConnection *ServerReconnectButton::connection() const
{
    return m_connection;
}

void ServerReconnectButton::setConnection(ServerConnection *connection)
{
    if (m_connection == connection)
        return;
    for (const auto &watch : std::as_const(m_watch))
        disconnect(watch);
    m_watch.clear();
    m_connection = connection;
    if (connection)
        for (auto signal :
             {&ServerConnection::stateChanged, &ServerConnection::restingChanged, &ServerConnection::waitingForUnlockChanged})
            m_watch << QObject::connect(connection, signal, this, &ServerReconnectButton::update);
    Q_EMIT connectionChanged();
    update();
}

void ServerReconnectButton::setTrying(bool value)
{
    if (m_trying == value)
        return;
    m_trying = value;
    Q_EMIT tryingChanged();
    update();
}

void ServerReconnectButton::update()
{
    const QString mode = m_connection ? modeOf(*m_connection, m_trying) : QStringLiteral("reachability");
    if (mode == m_mode)
        return;
    m_mode = mode;
    Q_EMIT modeChanged();
}

void ServerReconnectButton::reconnect()
{
    if (!m_connection)
        return;
    // Set before the task starts, so the spinner doesn't depend on the connection changing state
    // first.
    setTrying(true);
    QPointer<ServerReconnectButton> self(this);
    // Both pointers are weak because the button or the connection can be destroyed while the
    // attempt is awaited. If only the connection is gone, `trying` is still cleared.
    QPointer<ServerConnection> connection(m_connection);
    startTask("reconnecting from the sidebar", [self, connection](TaskHandle) -> QCoro::Task<void> {
        if (connection)
            co_await connection->reconnectNow();
        if (self)
            self->setTrying(false);
    });
}

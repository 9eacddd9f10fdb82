/*
 * Passes on only the end of a session, as a call queued on the application object; events and
 * notifications are dropped, and so is the end when that object is gone.
 */
#include "daemon/ConnectionListener.h"

#include "daemon/ServerConnection.h"

#include <QCoreApplication>
#include <QMetaObject>

ConnectionListener::ConnectionListener(QPointer<ServerConnection> connection, int attempt)
    : m_connection(std::move(connection)), m_attempt(attempt)
{
}

void ConnectionListener::event(QString) {}

void ConnectionListener::notification(QString, QString) {}

void ConnectionListener::disconnected(QString reason)
{
    auto *app = QCoreApplication::instance();
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [connection = m_connection, attempt = m_attempt, reason]() {
            // Tested on the connection's own thread, so it cannot vanish before the call.
            if (connection)
                connection->daemonEnded(attempt, reason);
        },
        Qt::QueuedConnection);
}

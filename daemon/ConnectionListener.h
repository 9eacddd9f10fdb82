#pragma once

#include "core/daemon/DaemonSessionProtocol.h"

#include <QPointer>

class ServerConnection;

// The listener of a connection's daemon session. Called on the session's thread; it hands the end
// of the session to the connection on the main thread, where a listener of an older attempt is
// ignored.
class ConnectionListener : public DaemonListener {
public:
    ConnectionListener(QPointer<ServerConnection> connection, int attempt);

    void event(QString json) override;
    void notification(QString method, QString params) override;
    void disconnected(QString reason) override;

private:
    QPointer<ServerConnection> m_connection;
    int m_attempt;
};

#pragma once

// The server connection as its terminal models see it.

#include "terminal/TerminalConnection.h"

class ServerConnection;

// A child of the connection that forwards to it; the connection's terminals delete it before
// their models, so that the models' weak pointers to it clear.
class ServerTerminalConnection final : public TerminalConnection {
    Q_OBJECT
public:
    explicit ServerTerminalConnection(ServerConnection *owner);

    QCoro::Task<QString> sendText(QString method, QString params) override;
    void markTerminalEnded(const QString &terminalID) override;

private:
    ServerConnection *m_owner;
};

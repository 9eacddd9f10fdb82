/*
 * Passes text requests on to the owning connection and a terminal's end to that connection's
 * terminals, through an owner pointer that is used unchecked and so must be set.
 */
#include "connection/ServerTerminalConnection.h"

#include "connection/ConnectionTerminals.h"
#include "connection/ServerConnection.h"

ServerTerminalConnection::ServerTerminalConnection(ServerConnection *owner) : TerminalConnection(owner), m_owner(owner) {}

QCoro::Task<QString> ServerTerminalConnection::sendText(QString method, QString params)
{
    return m_owner->sendText(std::move(method), std::move(params));
}

void ServerTerminalConnection::markTerminalEnded(const QString &terminalID)
{
    m_owner->connectionTerminals().markTerminalEnded(terminalID);
}

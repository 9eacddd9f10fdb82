/*
 * Words the reason for a refused login: the connection's own text if it failed, otherwise a
 * sentence with the server's name, or a generic one without a record.
 */
#include "servers/views/LoginTexts.h"

#include "connection/ServerConnection.h"
#include "servers/Server.h"

QString loginRefusalText(const ServerConnection &connection)
{
    if (connection.state().is(ServerConnection::State::Kind::failed))
        return connection.state().text;
    const auto server = connection.server();
    const QString name = server ? server->name : QStringLiteral("The server");
    return name + QStringLiteral(" didn't accept any of this computer's keys.");
}

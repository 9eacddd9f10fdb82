/*
 * Builds the strings of a server's card straight from the Server record, keeping no state between
 * calls.
 */
#include "app/sidebar/ServerTileContent.h"

#include "servers/ServerLook.h"

#include <QCoreApplication>

namespace ServerTileContent {

QString addressLine(const Server &server)
{
    // Port 22 goes unsaid: host "box" gives "box" with port 22 and "box:2222" with port 2222.
    if (server.port == 22)
        return server.host;
    return server.host + QLatin1Char(':') + QString::number(server.port);
}

std::optional<QString> systemLine(const Server &server)
{
    return ServerLook::systemSummary(server.system);
}

QString accessibilityLabel(const Server &server)
{
    return server.name + QStringLiteral(", ") + server.address();
}

QString infoLabel(const Server &server)
{
    return QCoreApplication::translate("ServerTileContent", "Server Info for %1").arg(server.name);
}

} // namespace ServerTileContent

#pragma once

// Where a server's daemon reaches the person's account service (its push gateway and relay),
// worked out from the address the app itself uses. The app's address may be a port forward on
// this computer's loopback (Set Up's own forward to the service it installed on a server): that
// exists only while the app runs, so a daemon is never given it. The forward's own server reaches
// the service where the forward leads (its loopback port, with the same pin); another server
// reaches it only through this app, so it gets none. An address off loopback serves every
// server as it is; a loopback address with no forward behind it is this computer's own, which
// only a server on this computer shares; an address at the server's own host is its loopback there.
// Pure.

#include "forwards/SavedForward.h"
#include "servers/Server.h"

#include <QList>
#include <QString>

#include <optional>

namespace ServiceReach {

// The address (pin and all) as `server`'s daemon reaches the service; none when it can reach it
// only through this app.
std::optional<QString> addressFrom(const QString &appAddress, const Server &server, const QList<SavedForward> &forwards);

// The server whose port forward of this app carries `appAddress`; none when no forward does.
std::optional<QUuid> forwardingServer(const QString &appAddress, const QList<SavedForward> &forwards);

// Whether the host (a name or an address, IPv6 with or without brackets) is this machine's loopback.
bool isLoopbackHost(const QString &host);

// The text a server's page shows when its daemon cannot reach the service.
QString unreachableText(const QString &serverName);

} // namespace ServiceReach

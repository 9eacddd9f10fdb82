#pragma once

// What a server's tile on the servers overview says: the address line (the host, with ":" and
// the port when it is not 22), the system line when the system is known, and the label a screen
// reader reads for the card.

#include "servers/Server.h"

#include <QString>

#include <optional>

namespace ServerTileContent {

// The host, and ":port" when the port is not 22; the user is not shown.
QString addressLine(const Server &server);
// The system's short summary, or none.
std::optional<QString> systemLine(const Server &server);
// The name, ", " and the address (user@host, ":port" when not 22).
QString accessibilityLabel(const Server &server);
// "Server Info for " and the name.
QString infoLabel(const Server &server);

} // namespace ServerTileContent

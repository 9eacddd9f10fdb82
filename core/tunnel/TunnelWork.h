#pragma once

// What the tunnel is asked to carry: the server its route runs through (none: no route) and the
// servers whose forwards it serves. An idle work (no route, nothing served) stops the tunnel.

#include <QList>
#include <QUuid>

#include <optional>

struct TunnelWork {
    std::optional<QUuid> routeServer;
    QList<QUuid> served;

    bool isIdle() const { return !routeServer && served.isEmpty(); }
    // Whether the tunnel serves forwards of that server.
    bool serves(const QUuid &serverID) const { return served.contains(serverID); }
    bool operator==(const TunnelWork &) const = default;
};

#pragma once

// The "VPN" section of a server's page: the picker's title and the footer, the tunnel's status,
// traffic and connections while the VPN runs through this server, a pointer to the server it runs
// through otherwise, the networks it leaves alone, and the controller's problem where it belongs.

#include "core/tunnel/TunnelMessage.h"
#include "tunnel/TunnelController.h"

#include <QString>

#include <optional>

namespace TunnelSection {

struct Input {
    QString serverName;
    // The route's mode when the VPN is on and exits at this server.
    std::optional<TunnelPlan::Mode> mode;
    TunnelController::Phase phase = TunnelController::Phase::off;
    std::optional<TunnelReport> report;
    std::optional<QString> problem;
    // The route has a last hop (a server it runs through).
    bool routeHasExit = false;
    // The saved name of that server when it is another one; none when it is this one or no
    // longer saved.
    std::optional<QString> exitServerName;
};

struct Content {
    QString pickerTitle;
    QString footer;
    // Each is empty when its line does not show.
    QString elsewhere;
    QString status;
    QString traffic;
    QString connections;
    QString skipped;
    QString problem;
};

Content of(const Input &input);

} // namespace TunnelSection

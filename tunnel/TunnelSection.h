#pragma once

// The "VPN" section of a server's page: the picker's title and the footer, the tunnel's status,
// traffic and connections while the VPN runs through this server, a pointer to the server it runs
// through otherwise, the networks it leaves alone, the controller's problem where it belongs, and
// the server's forwards served inside the VPN.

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
    // This server's forwards the VPN serves ("Web (port 3000)"), and where they are reached.
    QStringList servedForwards;
    QString vpnHostName;
    // The helper's problem with this server's served forwards, if any.
    std::optional<QString> servedProblem;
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
    QString refused; // server networks that are not routed because they are not private
    QString problem;
    QString served;
    QString servedProblem;
};

Content of(const Input &input);

} // namespace TunnelSection

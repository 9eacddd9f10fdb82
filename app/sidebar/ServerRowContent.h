#pragma once

// What a server's row in the sidebar says: the badges beside its name (sandbox, VPN, lingering),
// the status line under it while the connection has something to say, and the help text that
// tells where the server is and how it is reached.

#include "app/model/NoticeDismissals.h"
#include "servers/Server.h"

#include <QList>
#include <QString>

#include <optional>

class ServerConnection;

// One badge beside a server's name.
struct ServerBadge {
    // A quiet shield for a sandboxed server, a notice with a popover, or the server's VPN state.
    enum class Kind { sandboxed, notice, vpn };
    Kind kind = Kind::notice;
    QString symbol;
    // "orange" or "secondary".
    QString tint;
    QString title;
    QString detail;
    // The popover offers "Set Up…" / "Show in List Again".
    bool setUp = false;
    bool showAgain = false;
    // The notice the badge stands for (notice badges).
    NoticeDismissals::Kind notice = NoticeDismissals::Kind::sandbox;

    bool operator==(const ServerBadge &) const = default;
};

namespace ServerRowContent {

// In order: the sandbox badge (once the daemon said whether its agents are sandboxed), the VPN
// badge (with `vpnSwitch`), the lingering badge (while lingering is off). A notice badge offers
// "Set Up…" where set-up can fix it (`canSetUp`, and for the sandbox only where lingering
// applies), and "Show in List Again" while its list notice is dismissed.
QList<ServerBadge> badges(const Server &server, const ServerConnection &connection, const NoticeDismissals &notices,
                          bool vpnSwitch, bool canSetUp = true);

// The row's help text, first that applies: the failure while reconnecting ("Reconnecting… " and
// the message, or the bare message when the network does not reach the server); "Waiting for
// this Mac to be unlocked."; the status line; the address and " · SSH and files" without a daemon;
// else the address, "via relay" and "desktop session", joined by " · ".
QString helpText(const Server &server, const ServerConnection &connection);

// The line under the row, or none.
std::optional<QString> statusLine(const ServerConnection &connection);

} // namespace ServerRowContent

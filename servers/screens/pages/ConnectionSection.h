#pragma once

// The rules of the "Connection" and "This device" sections of a server's page: where the server
// is reached through, the resting status line, and which login status row shows for the
// connection's login and flags.

#include "core/Date.h"

#include <QString>
#include <QUuid>

#include <optional>

struct Server;
class ServerStore;

namespace ConnectionSection {

// The login status row, first match wins: a password login, a key login; without a login the
// local network block, a refused login, a refusing network, a scheduled reconnect, else nothing.
enum class LoginStatus { password, key, localNetwork, refused, refusingNetwork, reconnecting, notConnected };

struct LinkFacts {
    enum class LoginKind { none, password, key };
    LoginKind login = LoginKind::none;
    bool localNetworkBlocked = false;
    bool needsLogin = false;
    bool refusingNetwork = false;
    bool reconnecting = false;
};

LoginStatus loginStatus(const LinkFacts &facts);

// The name of the saved relay server, or "Directly" without a relay or when it is gone.
QString reachThrough(const std::optional<QUuid> &viaID, const ServerStore &store);

// "Resting · " and the short checked-ago text, lower-cased as a whole.
QString restingValue(const std::optional<Date> &checkedAt, const Date &now);

// "Logs in with " and the key's name, or "this device's key" when the key list has no such key.
QString keyLoginText(const std::optional<QString> &keyName);

// The sentence of a refused login: the failure's while the state is failed (`failure` not empty);
// else the server's name (or "The server") and " didn't accept any of this computer's keys.".
QString loginRefusedText(const QString &failure, const std::optional<QString> &serverName);

} // namespace ConnectionSection

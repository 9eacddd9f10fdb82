#pragma once

// The names pushes give servers: a push names its server by this device's id of it (or, from an
// older daemon, by its host name), and the notification shows the name the user gave that server
// here. Kept in the app's settings under
// "push.serverNames" (an object from server id text to {hostname, name}); not secret.

#include <QString>
#include <QUuid>

#include <optional>

namespace PushServerNames {
// Remembers (or replaces) the host name and name of a server.
void remember(const QString &hostname, const QUuid &serverID, const QString &name);
// Forgets what was remembered for a server.
void forget(const QUuid &serverID);
// The name of the server whose daemon has that host name; none when no server has it.
std::optional<QString> name(const QString &hostname);
} // namespace PushServerNames

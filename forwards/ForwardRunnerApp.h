#pragma once

// What the forward runner needs of the app model: the forward store, the names of saved servers,
// and each server's connection (made when missing) for opening forwards on its SSH session.

#include <QString>
#include <QUuid>

#include <optional>

class ForwardLibrary;
class ServerConnection;

class ForwardRunnerApp {
public:
    virtual ~ForwardRunnerApp() = default;
    virtual ForwardLibrary &forwardLibrary() const = 0;
    // The saved server's name; none when no saved server has the id.
    virtual std::optional<QString> forwardServerName(const QUuid &serverID) const = 0;
    // The server's connection, made and kept when missing.
    virtual ServerConnection &forwardConnection(const QUuid &serverID) = 0;
};

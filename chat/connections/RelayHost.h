#pragma once

// What the chat-connection relay asks of the app that owns it: the connection store, each
// server's connection and name, the account sync's progress, and the chats' live titles. The
// app model provides it; main thread only.

#include "core/Date.h"

#include <QString>
#include <QUuid>

#include <optional>

class ChatConnectionLibrary;
class ServerConnection;

class RelayHost {
public:
    virtual ~RelayHost() = default;

    virtual ChatConnectionLibrary &chatConnections() = 0;
    // The server's connection, made (unconnected) when there is none.
    virtual ServerConnection &connection(const QUuid &serverID) = 0;
    // The saved server's name; none when it is not in the server list.
    virtual std::optional<QString> serverName(const QUuid &serverID) const = 0;
    // The chat's title in its server's lists (open chats before archived ones) when not empty.
    virtual std::optional<QString> liveChatTitle(const QUuid &serverID, const QString &sessionID) const = 0;
    // The account service's address (pin and all) as the daemon of `serverID` reaches it; none
    // when no service is named or that server reaches it only through this app.
    virtual std::optional<QString> serviceAddressFrom(const QUuid &serverID) const = 0;

    // Account sync: whether this device is signed in, when its last run completed, and a run now.
    virtual bool syncSignedIn() const = 0;
    virtual std::optional<Date> lastSynced() const = 0;
    virtual void syncNow() = 0;
};

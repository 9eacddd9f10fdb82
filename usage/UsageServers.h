#pragma once

// What the usage store reads of the app: the saved servers in the user's order and each one's
// connection (made and kept when missing; nothing is connected by asking).

#include "servers/Server.h"

#include <QList>
#include <QUuid>

class ServerConnection;

class UsageServers {
public:
    virtual ~UsageServers() = default;
    virtual const QList<Server> &usageServers() const = 0;
    virtual ServerConnection &usageConnection(const QUuid &serverID) = 0;
};

#pragma once

// The relay's host in tests: a connection store on a temporary file, the servers' connections
// made by the test's own function, names and live titles from tables, and an account sync the
// test moves by hand.

#include "chat/connections/ChatConnectionLibrary.h"
#include "chat/connections/ConnectionRelay.h"
#include "chat/connections/RelayHost.h"

#include <QHash>
#include <QTemporaryDir>

#include <functional>

class RelayTestHost : public RelayHost {
public:
    QTemporaryDir folder;
    ChatConnectionLibrary store{folder.filePath(QStringLiteral("connections.json"))};
    std::function<ServerConnection &(const QUuid &)> connectionOf;
    QHash<QUuid, QString> names;
    QHash<QString, QString> titles; // chat key → live title
    bool signedIn = false;
    std::optional<Date> synced;
    int syncRuns = 0;

    ChatConnectionLibrary &chatConnections() override { return store; }
    ServerConnection &connection(const QUuid &serverID) override { return connectionOf(serverID); }
    std::optional<QString> serverName(const QUuid &serverID) const override
    {
        return names.contains(serverID) ? std::optional(names.value(serverID)) : std::nullopt;
    }
    std::optional<QString> liveChatTitle(const QUuid &serverID, const QString &sessionID) const override
    {
        const QString key = serverID.toString(QUuid::WithoutBraces).toUpper() + QLatin1Char('/') + sessionID;
        return titles.contains(key) ? std::optional(titles.value(key)) : std::nullopt;
    }
    // Per server, where its daemon reaches the service; a server not in it reaches the app's own
    // address.
    QHash<QUuid, std::optional<QString>> serviceFrom;
    std::optional<QString> serviceAddressFrom(const QUuid &serverID) const override
    {
        if (serviceFrom.contains(serverID))
            return serviceFrom.value(serverID);
        const QString own = ConnectionRelay::relayBaseAddress();
        return own.isEmpty() ? std::nullopt : std::optional(own);
    }
    bool syncSignedIn() const override { return signedIn; }
    std::optional<Date> lastSynced() const override { return synced; }
    void syncNow() override { ++syncRuns; }
};

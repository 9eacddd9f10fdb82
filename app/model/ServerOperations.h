#pragma once

// Changes this device makes to saved servers: saving a changed record (telling account sync and
// reconnecting when the way to reach it changed), adding one, pinning a new host identity,
// connecting a relay on request, and turning a server's agents on.

#include "app/model/AppModel.h"

class ServerOperations {
public:
    explicit ServerOperations(AppModel &app);

    // Nothing happens (nothing is queued for the account either) for an id the store does not hold.
    void saveServer(const Server &server, bool deferred);
    // A server whose id is saved already keeps its record and sends nothing new to the account.
    void addServer(const Server &server);
    QCoro::Task<void> trustHostKey(QString hostKey, QString fingerprint, QUuid serverID);
    QCoro::Task<std::shared_ptr<SshSession>> connect(QUuid serverID);
    QCoro::Task<void> setAI(Server server);

    // The body of a "server" item.
    static QJsonObject syncedServer(const Server &server);

private:
    AppModel &m_app;
};

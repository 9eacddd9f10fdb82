#pragma once

// The API keys a server's daemon holds, as the access screens read and change them: listing them,
// and removing every key of a variable or one key. A removal also drops the server's stored
// "server" choice for a variable the daemon no longer holds, and reads the connection's lists
// again.

#include "connection/wire/CredentialList.h"

#include <QPointer>
#include <QString>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <optional>

class AppModel;
class ServerConnection;

class ServerCredentials {
public:
    ServerCredentials(AppModel &app, QUuid serverID);

    // "credentials.list"; throws the connection's or the daemon's error.
    QCoro::Task<CredentialList> listCredentials() const;
    // Deletes every key the daemon lists under `envName` ("credentials.delete" with the variable
    // and their sorted fingerprints). Any failing step throws.
    QCoro::Task<void> removeServerApiKey(QString envName) const;
    // Deletes one key held under the variable (that name and fingerprint only), or (without a
    // fingerprint) the variable's value.
    QCoro::Task<void> removeServerApiKeys(QString envName, std::optional<QString> fingerprint) const;

    // The server's stored key choice for the variable goes, unless it names a plan ("plan:…").
    static void dropServerChoice(AppModel &app, const QUuid &serverID, const QString &envName);

private:
    QPointer<AppModel> m_app;
    QUuid m_serverID;
};

/*
 * Reads which API keys a server holds and picks out this device's keys for one variable.
 */
#include "chat/screens/ServerCredentials.h"

#include "agents/ApiKeyLibrary.h"
#include "chat/session/SessionConnection.h"
#include "connection/ServerConnection.h"

#include <QPointer>
#include <QSet>

QCoro::Task<CredentialList> listCredentials(ServerConnection &connection)
{
    // The connection can be destroyed during the await, so the reference is not used after it. If
    // the request throws, the known fingerprints stay as they were.
    QPointer<ServerConnection> self(&connection);
    const CredentialList list = co_await connection.sessionConnection()->listCredentials();
    if (self) {
        QSet<QString> fingerprints;
        for (const auto &key : list.keys)
            fingerprints.insert(key.fingerprint);
        self->setKeysOnServer(fingerprints);
    }
    co_return list;
}

QList<ApiKey> keysForEnv(const ApiKeyLibrary &library, const QString &envName)
{
    // Library order A, B, C with B as the default gives B, A, C.
    QList<ApiKey> keys;
    const QString defaultKey = library.defaults().value(envName);
    for (const ApiKey &key : library.keys()) {
        if (key.envName != envName)
            continue;
        if (key.fingerprint == defaultKey)
            keys.prepend(key);
        else
            keys.append(key);
    }
    return keys;
}

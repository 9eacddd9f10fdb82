/*
 * Sends a server's credential list and delete requests over its connection, then brings the app's
 * own records into line. Both removals follow the same path: request, update the connection's set
 * of held fingerprints, drop a stored choice that no longer applies, refresh. Failures are thrown
 * to the caller, and the app and connection are tested again after a request because either may be
 * gone by then.
 */
#include "servers/screens/access/ServerCredentials.h"

#include "app/model/AppModel.h"
#include "core/Errors.h"
#include "connection/ServerConnection.h"
#include "connection/wire/DaemonMethods.h"
#include "servers/ServerStore.h"

#include <algorithm>

ServerCredentials::ServerCredentials(AppModel &app, QUuid serverID) : m_app(&app), m_serverID(serverID) {}

QCoro::Task<CredentialList> ServerCredentials::listCredentials() const
{
    if (!m_app)
        throw CoreError::notConnected();
    QPointer<ServerConnection> connection(&m_app->connection(m_serverID));
    co_return co_await connection->request<CredentialList>(QString::fromLatin1(DaemonMethods::CredentialsList::name),
                                                           EmptyParams{});
}

// Removes the stored choice for a variable whose key has left the server. A "plan:" choice stays,
// since it does not depend on a key there; a choice such as "server" goes.
void ServerCredentials::dropServerChoice(AppModel &app, const QUuid &serverID, const QString &envName)
{
    auto record = app.store().server(serverID);
    if (!record || !record->storedKeyChoices)
        return;
    const auto choice = record->storedKeyChoices->constFind(envName);
    if (choice == record->storedKeyChoices->constEnd() || choice->startsWith(QLatin1String("plan:")))
        return;
    record->storedKeyChoices->remove(envName);
    // Keeps the rule that a record with no choices holds no map at all.
    if (record->storedKeyChoices->isEmpty())
        record->storedKeyChoices.reset();
    app.saveServer(*record, false);
}

// Lists first, so that the delete names every distinct fingerprint the daemon has under this
// variable. A key listed twice is sent once.
QCoro::Task<void> ServerCredentials::removeServerApiKey(QString envName) const
{
    // A local QPointer lets the steps after each wait see whether the app has gone.
    QPointer<AppModel> app = m_app;
    const CredentialList list = co_await listCredentials();
    if (!app)
        throw CoreError::notConnected();
    QStringList fingerprints;
    for (const auto &key : list.keys)
        if (key.name == envName && !fingerprints.contains(key.fingerprint))
            fingerprints << key.fingerprint;
    std::sort(fingerprints.begin(), fingerprints.end());
    QPointer<ServerConnection> connection(&app->connection(m_serverID));
    // Built apart from the co_await: g++ 12 cannot keep an initializer list alive across one.
    QStringList names;
    names << envName;
    const DaemonMethods::CredentialsDelete::Params params{names, fingerprints};
    co_await connection->request<CredentialList>(QString::fromLatin1(DaemonMethods::CredentialsDelete::name), params);
    if (!app || !connection)
        throw CoreError::notConnected();
    // Nothing to update when the connection has no record of held keys yet.
    if (auto held = connection->keysOnServer()) {
        for (const auto &fingerprint : fingerprints)
            held->remove(fingerprint);
        connection->setKeysOnServer(held);
    }
    dropServerChoice(*app, m_serverID, envName);
    co_await connection->refresh();
}

// Without a fingerprint the whole variable is removed. Unlike removeServerApiKey(), it needs no
// list beforehand and takes the new state from the daemon's reply.
QCoro::Task<void> ServerCredentials::removeServerApiKeys(QString envName, std::optional<QString> fingerprint) const
{
    QPointer<AppModel> app = m_app;
    if (!app)
        throw CoreError::notConnected();
    QPointer<ServerConnection> connection(&app->connection(m_serverID));
    // With a fingerprint only that key goes, and only under this name: the same key may serve
    // other variables too.
    const DaemonMethods::CredentialsDelete::Params params = fingerprint
        ? DaemonMethods::CredentialsDelete::Params{QStringList{envName}, QStringList{*fingerprint}}
        : DaemonMethods::CredentialsDelete::Params{QStringList{envName}, std::nullopt};
    const CredentialList reply = co_await connection->request<CredentialList>(
        QString::fromLatin1(DaemonMethods::CredentialsDelete::name), params);
    if (!app || !connection)
        throw CoreError::notConnected();
    // Rebuilt from all keys in the reply, so a fingerprint still used by another variable stays in
    // the set.
    QSet<QString> held;
    bool stillHeld = reply.names.contains(envName);
    for (const auto &key : reply.keys) {
        held.insert(key.fingerprint);
        stillHeld = stillHeld || key.name == envName;
    }
    connection->setKeysOnServer(held);
    // With keys F1 and F2 under the variable, removing F2 leaves F1, so the stored choice still
    // applies and is kept.
    if (!stillHeld)
        dropServerChoice(*app, m_serverID, envName);
    co_await connection->refresh();
}

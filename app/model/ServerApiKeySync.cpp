/*
 * Compares the key library with the keys a connected daemon reports and sends the differences.
 * run() plans from a single listing: fingerprints to delete, values to set and old name pairs to
 * take away. It then sends the sets before the deletes and refreshes the connection at the end. An
 * exception from a request ends the run with a log line, and a later run plans afresh from a new
 * listing.
 */
#include "app/model/ServerApiKeySync.h"

#include "agents/ApiKeyLibrary.h"
#include "app/model/AppModel.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "core/vault/Vaults.h"
#include "connection/ServerConnection.h"
#include "connection/wire/CredentialList.h"
#include "connection/wire/DaemonMethods.h"

#include <QPointer>
#include <QSet>

#include <algorithm>

ServerApiKeySync::ServerApiKeySync(AppModel &app) : m_app(app) {}

QCoro::Task<void> ServerApiKeySync::run(QUuid serverID)
{
    QPointer<AppModel> app(&m_app);
    QPointer<ServerConnection> connection(&m_app.connection(serverID));
    // Nothing is queued for a server that is offline; its keys are compared when a run finds it
    // connected.
    if (!connection->state().is(ServerConnection::State::Kind::connected))
        co_return;
    QList<ApiKey> moved;
    for (const auto &key : m_app.keys().keys())
        if (key.movedFrom)
            moved << key;
    // With no moves and no removals in the library, the daemon is not asked at all.
    if (moved.isEmpty() && m_app.keys().removed().isEmpty())
        co_return;

    try {
        const CredentialList held = co_await connection->request<CredentialList>(
            QString::fromLatin1(DaemonMethods::CredentialsList::name), EmptyParams{});
        if (!app || !connection)
            co_return;
        QSet<QString> fingerprints;
        for (const auto &entry : held.keys)
            fingerprints.insert(entry.fingerprint);
        // Recorded before the plan is made, so the connection learns what the server holds even
        // when nothing has to be sent.
        connection->setKeysOnServer(fingerprints);

        QSet<QString> removedKeys;
        // A fingerprint that was removed and later added again is in both places; the library's
        // present key wins and the daemon keeps its copy.
        for (const auto &entry : held.keys)
            if (app->keys().removed().contains(entry.fingerprint) && !app->keys().key(entry.fingerprint))
                removedKeys.insert(entry.fingerprint);
        // A moved key is put under its new name first and only then taken from its old name (that
        // one pair, not the key under every name): a failure on the way never loses it.
        StringMap defaults;
        StringMap others;
        QList<std::pair<QString, QString>> oldPairs; // (old name, fingerprint)
        for (const auto &key : moved) {
            QList<CredentialList::ServerKey> copies;
            for (const auto &entry : held.keys)
                if (entry.fingerprint == key.fingerprint)
                    copies << entry;
            const auto old = std::find_if(copies.begin(), copies.end(),
                                          [&](const CredentialList::ServerKey &e) { return e.name == *key.movedFrom; });
            // Without a copy under the old name this server has nothing to move, either because an
            // earlier run finished it or because it did not hold the key there. This makes
            // repeated runs harmless and keeps the key from being put on a server that lacked it.
            if (old == copies.end())
                continue;
            std::optional<QString> secret;
            try {
                secret = ApiKeyVault::value(key.fingerprint);
            } catch (const std::exception &error) {
                qCInfo(lcVault, "a moved API key's secret couldn't be read: %s", qUtf8Printable(errorText(error)));
            }
            // The new name cannot be set without the secret, so the old pair is not noted for
            // deletion either and the daemon keeps the key where it is.
            if (!secret)
                continue;
            // The key goes out as a default if its old copy was one or if a copy under the new
            // name already is. An old copy that is no default, next to a default one under the new
            // name, thus lands in `defaults`.
            const bool heldAsDefault = std::any_of(copies.begin(), copies.end(), [&](const CredentialList::ServerKey &e) {
                return e.name == key.envName && e.isDefault;
            });
            (old->isDefault || heldAsDefault ? defaults : others).insert(key.envName, *secret);
            oldPairs << std::make_pair(*key.movedFrom, key.fingerprint);
        }
        // Values to set are added together with an old pair, so empty pairs mean that both maps
        // are empty too.
        if (removedKeys.isEmpty() && oldPairs.isEmpty())
            co_return;
        // A request carries one default flag for its values, so the two groups go out separately,
        // and an empty group sends nothing.
        for (const bool asDefault : {true, false}) {
            StringMap &values = asDefault ? defaults : others;
            if (values.isEmpty())
                continue;
            DaemonMethods::CredentialsSet::Params params{values, asDefault};
            values.clear();
            co_await connection->request<CredentialList>(QString::fromLatin1(DaemonMethods::CredentialsSet::name), params);
            if (!connection)
                co_return;
        }
        if (!removedKeys.isEmpty()) {
            // A set has no fixed order; sorting makes the same removals give the same request. No
            // names go with it, so these keys are picked by fingerprint alone, unlike the moved
            // ones below.
            QStringList sorted = removedKeys.values();
            std::sort(sorted.begin(), sorted.end());
            // Built apart from the co_await: g++ 12 cannot keep a temporary alive across one.
            const DaemonMethods::CredentialsDelete::Params params{std::nullopt, sorted};
            co_await connection->request<CredentialList>(QString::fromLatin1(DaemonMethods::CredentialsDelete::name), params);
            if (!connection)
                co_return;
        }
        // Plain indices: g++ 12 mishandles structured bindings across a co_await.
        for (qsizetype i = 0; i < oldPairs.size(); ++i) {
            // One name and one fingerprint per request limit the deletion to that pair. If it
            // fails here, the key is already under its new name and the next run finds the old
            // copy again.
            QStringList names, keyFingerprints;
            names << oldPairs[i].first;
            keyFingerprints << oldPairs[i].second;
            const DaemonMethods::CredentialsDelete::Params params{names, keyFingerprints};
            co_await connection->request<CredentialList>(QString::fromLatin1(DaemonMethods::CredentialsDelete::name), params);
            if (!connection)
                co_return;
        }
        co_await connection->refresh();
    } catch (const std::exception &error) {
        // What was sent stays sent; the next greeting or library change tries again.
        qCInfo(lcConnections, "carrying API key changes to a server stopped: %s", qUtf8Printable(errorText(error)));
    }
}

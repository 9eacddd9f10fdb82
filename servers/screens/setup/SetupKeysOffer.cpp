/*
 * Groups the saved API keys by provider, holds the user's choice in m_chosen and sends it over the
 * server's connection. Changes to the library, the choice and the send are announced by the one
 * changed(), after which providers() builds its rows and checked marks anew.
 */
#include "servers/screens/setup/SetupKeysOffer.h"

#include "agents/ApiKeyLibrary.h"
#include "agents/KeyProviders.h"
#include "app/model/AppModel.h"
#include "connection/ServerConnection.h"
#include "servers/ConnectionErrors.h"

#include <QVariantMap>

SetupKeysOffer::SetupKeysOffer(AppModel &app, QUuid serverID, QObject *parent)
    : QObject(parent), m_app(&app), m_serverID(serverID)
{
    connect(&app.keys(), &ApiKeyLibrary::keysChanged, this, &SetupKeysOffer::changed);
}

QVariantList SetupKeysOffer::providers() const
{
    QVariantList providers;
    if (!m_app)
        return providers;
    for (const KeyProvider &provider : KeyProvider::known()) {
        QVariantList keys;
        for (const ApiKey &key : m_app->keys().keysForEnv(provider.envName))
            keys << QVariantMap{
                {"fingerprint", key.fingerprint}, {"label", key.label}, {"last4", key.last4}, {"checked", contains(key)}};
        if (!keys.isEmpty())
            providers << QVariantMap{{"name", provider.name}, {"keys", keys}};
    }
    return providers;
}

void SetupKeysOffer::toggle(const QString &fingerprint)
{
    if (!m_app || m_sending)
        return;
    const auto key = m_app->keys().key(fingerprint);
    if (!key)
        return;
    // The choice is keyed by variable name, so checking key B while A is checked for the same
    // variable overwrites A's entry, and toggling B again removes it.
    if (contains(*key))
        m_chosen.remove(key->envName);
    else
        m_chosen.insert(key->envName, key->fingerprint);
    Q_EMIT changed();
}

QCoro::Task<bool> SetupKeysOffer::send(QString serverName)
{
    if (!m_app || m_sending)
        co_return false;
    QPointer<SetupKeysOffer> self(this);
    m_sending = true;
    Q_EMIT changed();
    try {
        co_await m_app->connection(m_serverID).sendSetupKeys(m_chosen, m_app->keys());
        if (!self)
            co_return false;
        // An earlier failure's sentence is cleared here, after a send that worked, so it stays
        // readable while a new try is under way.
        m_problem.clear();
        m_sending = false;
        Q_EMIT changed();
        co_return true;
    } catch (const std::exception &error) {
        if (!self)
            co_return false;
        m_problem = describeConnectionError(error, serverName);
        m_sending = false;
        Q_EMIT changed();
    }
    co_return false;
}

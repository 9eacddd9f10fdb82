/*
 * Requests about agent options and API keys, all of them going out through the virtual send(). The
 * two ways to hand over a key share credentialParams: sendApiKey always sends it as the default,
 * ensureApiKeys sends it only when the daemon's list lacks its fingerprint. Both end by reading
 * the lists again through refresh().
 */
#include "chat/session/SessionConnection.h"

#include "core/vault/Vaults.h"
#include "connection/wire/DaemonMethods.h"

#include <QPointer>

QJsonObject credentialParams(const ApiKey &key, bool makeDefault)
{
    // A key missing from the vault throws here, while the params are built, so no credentials.set
    // request goes out for it.
    const auto value = ApiKeyVault::value(key.fingerprint);
    if (!value)
        throw ApiKeyMissing();
    return DaemonMethods::CredentialsSet::Params{{{key.envName, *value}}, makeDefault}.toJson();
}

QCoro::Task<QList<ConfigOption>> SessionConnection::agentOptions(QString agent)
{
    using Method = DaemonMethods::AgentsOptions;
    const QString method = QString::fromLatin1(Method::name);
    const QJsonObject params = Method::Params{agent}.toJson();
    const QByteArray text = co_await send(method, params);
    co_return decodeReply<Method>(text).config;
}

QCoro::Task<CredentialList> SessionConnection::listCredentials()
{
    using Method = DaemonMethods::CredentialsList;
    const QString method = QString::fromLatin1(Method::name);
    const QJsonObject params;
    const QByteArray text = co_await send(method, params);
    co_return decodeReply<Method>(text);
}

QCoro::Task<void> SessionConnection::sendApiKey(ApiKey key)
{
    // The connection may be destroyed while a request waits. Members, refresh() included, may be
    // used after a wait only once this pointer was tested.
    QPointer<SessionConnection> self(this);
    using Method = DaemonMethods::CredentialsSet;
    const QString method = QString::fromLatin1(Method::name);
    QJsonObject params = credentialParams(key, true);
    const QByteArray reply = co_await send(method, params);
    params = QJsonObject(); // the value leaves this frame with the request
    const auto held = decodeReply<Method>(reply);
    Q_UNUSED(held);
    // The daemon has already answered by now, so this error means the lists were not read again,
    // not that the key was refused.
    if (!self)
        throw CoreError::notConnected();
    co_await refresh();
}

QCoro::Task<void> SessionConnection::ensureApiKeys(ApiKey key)
{
    QPointer<SessionConnection> self(this);
    const CredentialList held = co_await listCredentials();
    // Keys are matched by fingerprint alone. A match ends the call with no vault read and no
    // refresh.
    for (const auto &entry : held.keys) {
        if (entry.fingerprint == key.fingerprint)
            co_return;
    }
    if (!self)
        throw CoreError::notConnected();
    using Method = DaemonMethods::CredentialsSet;
    const QString method = QString::fromLatin1(Method::name);
    QJsonObject params = credentialParams(key, false);
    const QByteArray reply = co_await send(method, params);
    params = QJsonObject(); // the value leaves this frame with the request
    Q_UNUSED(reply);
    if (!self)
        throw CoreError::notConnected();
    co_await refresh();
}

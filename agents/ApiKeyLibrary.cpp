#include "agents/ApiKeyLibrary.h"

#include "core/Clock.h"
#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/vault/Vaults.h"

#include <algorithm>

namespace {
ApiKey readKey(const QJsonValue &value)
{
    const QJsonObject o = json::read<QJsonObject>(value, "API key");
    return ApiKey{json::required<QString>(o, "fingerprint"), json::required<QString>(o, "label"),
                  json::required<QString>(o, "envName"),     json::required<QString>(o, "last4"),
                  json::required<Date>(o, "addedAt"),        json::optional<QString>(o, "movedFrom")};
}

QJsonObject writeKey(const ApiKey &key)
{
    QJsonObject o;
    json::put(o, "fingerprint", key.fingerprint);
    json::put(o, "label", key.label);
    json::put(o, "envName", key.envName);
    json::put(o, "last4", key.last4);
    json::put(o, "addedAt", key.addedAt);
    json::put(o, "movedFrom", key.movedFrom);
    return o;
}
} // namespace

ApiKeyLibrary::ApiKeyLibrary(QObject *parent) : QObject(parent)
{
    load();
}

void ApiKeyLibrary::load()
{
    try {
        const auto index = ApiKeyVault::loadIndex();
        if (!index)
            return;
        const QJsonObject o = json::read<QJsonObject>(json::parse(*index), "API key index");
        QList<ApiKey> keys;
        for (const auto &item : json::read<QJsonArray>(o.value(QStringLiteral("keys")), "keys"))
            keys << readKey(item);
        const auto defaults = json::required<QMap<QString, QString>>(o, "defaults");
        QHash<QString, ApiKeyRemoval> removed;
        if (const auto tombstones = json::optional<QJsonObject>(o, "removed")) {
            for (auto it = tombstones->begin(); it != tombstones->end(); ++it) {
                const QJsonObject t = json::read<QJsonObject>(it.value(), "removal");
                removed.insert(it.key(),
                               ApiKeyRemoval{json::required<QString>(t, "envName"), json::required<Date>(t, "removedAt")});
            }
        }
        m_keys = keys;
        m_defaults = defaults;
        m_removed = removed;
    } catch (const std::exception &error) {
        m_problem = errorText(error);
        m_keepAside = true;
    }
}

void ApiKeyLibrary::reloadAfterProblem()
{
    if (!m_problem)
        return;
    m_problem.reset();
    m_keepAside = false;
    load();
    if (m_problem)
        return;
    Q_EMIT keysChanged();
    Q_EMIT defaultsChanged();
    Q_EMIT removedChanged();
}

std::optional<ApiKey> ApiKeyLibrary::key(const QString &fingerprint) const
{
    for (const auto &k : m_keys)
        if (k.fingerprint == fingerprint)
            return k;
    return std::nullopt;
}

QList<ApiKey> ApiKeyLibrary::keysForEnv(const QString &envName) const
{
    QList<ApiKey> out;
    const QString preferred = m_defaults.value(envName);
    for (const auto &k : m_keys) {
        if (k.envName != envName)
            continue;
        if (!preferred.isEmpty() && k.fingerprint == preferred)
            out.prepend(k);
        else
            out.append(k);
    }
    return out;
}

std::optional<ApiKey> ApiKeyLibrary::defaultKey(const QString &envName) const
{
    const auto found = m_defaults.constFind(envName);
    if (found == m_defaults.cend())
        return std::nullopt;
    return key(*found);
}

ApiKey ApiKeyLibrary::add(const QString &value, const QString &label, const QString &envName, bool makeDefault)
{
    const QString trimmed = value.trimmed();
    const QString fingerprint = apiKeyFingerprint(trimmed);
    ApiKeyVault::store(trimmed, fingerprint);
    const ApiKey record{fingerprint, label, envName, trimmed.right(4), Clock::current().now(), std::nullopt};
    m_keys.removeIf([&](const ApiKey &k) { return k.fingerprint == fingerprint; });
    m_keys.append(record);
    const bool unremoved = m_removed.remove(fingerprint) > 0;
    const auto before = m_defaults;
    if (makeDefault || !m_defaults.contains(envName))
        m_defaults.insert(envName, fingerprint);
    Q_EMIT keysChanged();
    if (unremoved)
        Q_EMIT removedChanged();
    if (m_defaults != before)
        Q_EMIT defaultsChanged();
    saveIndex();
    if (onChange) {
        onChange(ApiKeyChange{ApiKeyChange::Kind::saved, record, {}, {}});
        if (unremoved)
            onChange(ApiKeyChange{ApiKeyChange::Kind::unremoved, {}, {}, fingerprint});
        if (m_defaults != before)
            onChange(ApiKeyChange{ApiKeyChange::Kind::defaults, {}, {}, {}});
    }
    return record;
}

void ApiKeyLibrary::forget(const ApiKey &key)
{
    ApiKeyVault::remove(key.fingerprint);
    m_keys.removeIf([&](const ApiKey &k) { return k.fingerprint == key.fingerprint; });
    passDefaultOn(key.envName, key.fingerprint);
    const Date now = Clock::current().now();
    m_removed.removeIf([&](const auto &entry) { return now.secondsSince(entry.value().removedAt) >= removalLifetime; });
    m_removed.insert(key.fingerprint, ApiKeyRemoval{key.envName, now});
    Q_EMIT keysChanged();
    Q_EMIT removedChanged();
    saveIndex();
    if (onServerKeysChanged)
        onServerKeysChanged();
}

void ApiKeyLibrary::passDefaultOn(const QString &envName, const QString &fingerprint)
{
    if (m_defaults.value(envName) != fingerprint)
        return;
    const auto next = std::find_if(m_keys.cbegin(), m_keys.cend(), [&](const ApiKey &k) { return k.envName == envName; });
    if (next != m_keys.cend())
        m_defaults.insert(envName, next->fingerprint);
    else
        m_defaults.remove(envName);
    Q_EMIT defaultsChanged();
}

void ApiKeyLibrary::makeDefault(const ApiKey &key)
{
    if (m_defaults.value(key.envName) != key.fingerprint) {
        m_defaults.insert(key.envName, key.fingerprint);
        Q_EMIT defaultsChanged();
    }
    saveIndex();
    if (onChange)
        onChange(ApiKeyChange{ApiKeyChange::Kind::defaults, {}, {}, {}});
}

void ApiKeyLibrary::move(const ApiKey &key, const QString &envName)
{
    const auto found = std::find_if(m_keys.begin(), m_keys.end(),
                                    [&](const ApiKey &k) { return k.fingerprint == key.fingerprint; });
    if (found == m_keys.end() || found->envName == envName)
        return;
    const QString from = found->envName;
    found->movedFrom = found->movedFrom == envName ? std::nullopt : std::optional<QString>(from);
    found->envName = envName;
    const ApiKey record = *found;
    const auto before = m_defaults;
    passDefaultOn(from, record.fingerprint);
    if (!m_defaults.contains(envName)) {
        m_defaults.insert(envName, record.fingerprint);
        Q_EMIT defaultsChanged();
    }
    Q_EMIT keysChanged();
    saveIndex();
    if (onChange) {
        onChange(ApiKeyChange{ApiKeyChange::Kind::saved, record, {}, {}});
        if (m_defaults != before)
            onChange(ApiKeyChange{ApiKeyChange::Kind::defaults, {}, {}, {}});
    }
    if (onServerKeysChanged)
        onServerKeysChanged();
}

void ApiKeyLibrary::remove(const ApiKey &key)
{
    const auto before = m_defaults;
    forget(key);
    if (onChange) {
        onChange(ApiKeyChange{ApiKeyChange::Kind::removed, key, m_removed.value(key.fingerprint), {}});
        if (m_defaults != before)
            onChange(ApiKeyChange{ApiKeyChange::Kind::defaults, {}, {}, {}});
    }
}

void ApiKeyLibrary::clearRemovals()
{
    if (m_removed.isEmpty())
        return;
    m_removed.clear();
    Q_EMIT removedChanged();
    saveIndex();
}

void ApiKeyLibrary::saveIndex()
{
    QJsonArray keys;
    for (const auto &k : m_keys)
        keys.append(writeKey(k));
    QJsonObject removed;
    for (auto it = m_removed.begin(); it != m_removed.end(); ++it) {
        QJsonObject t;
        json::put(t, "envName", it.value().envName);
        json::put(t, "removedAt", it.value().removedAt);
        removed.insert(it.key(), t);
    }
    if (m_keepAside) {
        if (const auto unread = ApiKeyVault::loadIndex()) {
            const QString name = QStringLiteral("unreadable-index-")
                + Clock::current().now().toQDateTime().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
            ApiKeyVault::store(QString::fromUtf8(*unread), name);
            qCWarning(lcVault, "the API key index could not be read; it is kept in the keyring as %s", qUtf8Printable(name));
        }
        m_keepAside = false;
    }
    QJsonObject index;
    index.insert(QStringLiteral("keys"), keys);
    index.insert(QStringLiteral("defaults"), json::write(m_defaults));
    index.insert(QStringLiteral("removed"), removed);
    ApiKeyVault::saveIndex(json::compact(index));
}

// The key library's side of account sync: records and tombstones taken in from the account without
// a report (nothing is echoed back), and the records the account is sent.

#include "agents/ApiKeyLibrary.h"

#include "core/Log.h"
#include "core/vault/Vaults.h"

QMap<QString, QString> ApiKeyLibrary::knownDefaults(const QMap<QString, QString> &defaults) const
{
    QMap<QString, QString> out;
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        if (key(it.value()))
            out.insert(it.key(), it.value());
    return out;
}

std::optional<SyncedApiKey> ApiKeyLibrary::syncedRecord(const ApiKey &key) const
{
    const auto value = ApiKeyVault::value(key.fingerprint);
    if (!value)
        return std::nullopt;
    return SyncedApiKey{key.label, key.envName, *value, key.addedAt, key.movedFrom};
}

void ApiKeyLibrary::setDefaults(const QMap<QString, QString> &defaults)
{
    if (m_defaults == defaults)
        return;
    m_defaults = defaults;
    Q_EMIT defaultsChanged();
}

void ApiKeyLibrary::applySynced(const SyncedApiKey &synced)
{
    const QString trimmed = synced.value.trimmed();
    const QString fingerprint = apiKeyFingerprint(trimmed);
    const ApiKey record{fingerprint, synced.label, synced.envName, trimmed.right(4), synced.addedAt, synced.movedFrom};
    const auto local = key(fingerprint);
    if (local == record) {
        bool held = false;
        try {
            held = ApiKeyVault::value(fingerprint).has_value();
        } catch (const std::exception &error) {
            // Counts as no value: the value from the account is stored again below.
            qCInfo(lcVault, "reading an API key to compare it with the account's failed: %s", error.what());
        }
        if (held)
            return;
    }
    ApiKeyVault::store(trimmed, fingerprint);
    m_keys.removeIf([&](const ApiKey &k) { return k.fingerprint == fingerprint; });
    m_keys.append(record);
    Q_EMIT keysChanged();
    if (m_removed.remove(fingerprint) > 0)
        Q_EMIT removedChanged();
    saveIndex();
    if (local && local->envName != synced.envName && synced.movedFrom && onServerKeysChanged)
        onServerKeysChanged();
}

void ApiKeyLibrary::applySyncedRemovals(const QHash<QString, ApiKeyRemoval> &removals)
{
    if (removals == m_removed)
        return;
    bool anyNew = false;
    for (auto it = removals.cbegin(); it != removals.cend() && !anyNew; ++it)
        anyNew = !m_removed.contains(it.key());
    m_removed = removals;
    Q_EMIT removedChanged();
    saveIndex();
    if (anyNew && onServerKeysChanged)
        onServerKeysChanged();
}

#pragma once

// The user's provider API keys on this device: the public records, the default key of each
// variable and a tombstone per removed key, kept as one index blob in the API key vault beside
// the secret values (each under its key's fingerprint). Main thread only.

#include "agents/ApiKey.h"
#include "core/Date.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

// The tombstone of a removed key.
struct ApiKeyRemoval {
    QString envName;
    Date removedAt;
    bool operator==(const ApiKeyRemoval &) const = default;
};

// A key as the account carries it: the record's fields and the secret value.
struct SyncedApiKey {
    QString label;
    QString envName;
    QString value;
    Date addedAt;
    std::optional<QString> movedFrom;
    bool operator==(const SyncedApiKey &) const = default;
};

// A change the user made on this device, for account sync.
struct ApiKeyChange {
    enum class Kind { saved, removed, unremoved, defaults };
    Kind kind = Kind::saved;
    ApiKey key;            // saved, removed
    ApiKeyRemoval removal; // removed
    QString fingerprint;   // unremoved
    bool operator==(const ApiKeyChange &) const = default;
};

class ApiKeyLibrary : public QObject {
    Q_OBJECT
public:
    // Tombstones older than this are dropped at the next removal.
    static constexpr double removalLifetime = 31536000.0; // 365 days

    // Loads the index from the vault: none stored gives empty lists; a vault or decoding failure
    // leaves them empty and keeps its description in `problem`.
    explicit ApiKeyLibrary(QObject *parent = nullptr);

    // Observed: keys, defaults, removed, problem (keysChanged, defaultsChanged, removedChanged).
    const QList<ApiKey> &keys() const { return m_keys; }
    const QMap<QString, QString> &defaults() const { return m_defaults; }
    const QHash<QString, ApiKeyRemoval> &removed() const { return m_removed; }
    const std::optional<QString> &problem() const { return m_problem; }
    std::optional<ApiKey> key(const QString &fingerprint) const;
    // The keys of a variable, its default first, the rest in stored order.
    QList<ApiKey> keysForEnv(const QString &envName) const;
    // The variable's default key; none without a default or when it names no key.
    std::optional<ApiKey> defaultKey(const QString &envName) const;
    // The map without the entries whose fingerprint names no key here.
    QMap<QString, QString> knownDefaults(const QMap<QString, QString> &defaults) const;
    // The key as the account carries it; none when the vault holds no value for it. Throws the
    // vault's failure.
    std::optional<SyncedApiKey> syncedRecord(const ApiKey &key) const;

    // Stores the trimmed value in the vault under its fingerprint and records the key last in the
    // list (replacing a record of the same value), clears its tombstone and makes it the
    // variable's default when asked or when the variable has none; saves the index, then reports.
    // Throws the vault's failure (nothing changed when the value could not be stored).
    ApiKey add(const QString &value, const QString &label, const QString &envName, bool makeDefault);

    // Makes the key its variable's default, saves the index and reports `defaults` (also when it
    // was the default already). Throws the vault's failure.
    void makeDefault(const ApiKey &key);
    // Moves the key to another variable, remembering the one it leaves (none when it goes back),
    // hands the old variable's default on, makes it the new variable's default when that has none,
    // saves the index, reports and tells the servers. Nothing happens for a key not here or one
    // that has the variable already. Throws the vault's failure.
    void move(const ApiKey &key, const QString &envName);

    // Removes the key's secret and record, records its tombstone, saves the index and reports the
    // removal. Throws the vault's failure.
    void remove(const ApiKey &key);
    // The same without a report.
    void forget(const ApiKey &key);
    // The account's default choices, set without a report; the caller saves the index.
    void setDefaults(const QMap<QString, QString> &defaults);
    // Takes in a key from the account: stores its trimmed value and replaces the record, clears its
    // tombstone and saves the index, without a report; the servers are told when a known key came
    // moved to another variable. Nothing happens when the record and value are here already.
    // Throws the vault's failure.
    void applySynced(const SyncedApiKey &synced);
    // Takes in the account's tombstones in place of this device's, and tells the servers when any
    // is new here. Throws the vault's failure.
    void applySyncedRemovals(const QHash<QString, ApiKeyRemoval> &removals);
    // Drops every tombstone and saves the index (this device's data is being erased: the keys it
    // removes must not be removed from the account or from servers). Throws the vault's failure.
    void clearRemovals();
    // Writes the index. Throws the vault's failure. After a failed load, the index the vault holds
    // is first kept aside under an "unreadable-index-<UTC time>" item, so it is never lost unseen.
    void saveIndex();
    // Reads the index again when the last read failed (the keyring was locked then); nothing
    // otherwise. Until a read works the lists stay empty and `problem` says why.
    void reloadAfterProblem();

    // Set by the app model.
    std::function<void(const ApiKeyChange &)> onChange;
    std::function<void()> onServerKeysChanged;

Q_SIGNALS:
    void keysChanged();
    void defaultsChanged();
    void removedChanged();

private:
    void load();
    // Hands the variable's default to its first remaining key, or drops it when none is left.
    void passDefaultOn(const QString &envName, const QString &fingerprint);

    QList<ApiKey> m_keys;
    QMap<QString, QString> m_defaults;
    QHash<QString, ApiKeyRemoval> m_removed;
    std::optional<QString> m_problem;
    // The index the vault holds was not read; it is kept aside before the first save.
    bool m_keepAside = false;
};

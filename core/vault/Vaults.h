#pragma once

// The app's vaults. Each keeps its items in the SecretStore under its own service name, plus a
// non-secret index of the item names (the Secret Service cannot be listed through qtkeychain).
// Calls are synchronous and throw VaultError.

#include "core/vault/SecretStore.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// A named set of secrets with its index.
class SecretVault {
public:
    explicit SecretVault(QString service);

    std::optional<QByteArray> read(const QString &name) const;
    void store(const QByteArray &data, const QString &name) const;
    void remove(const QString &name) const;
    // The names of the stored items, sorted.
    QStringList names() const;
    // Deletes every item the index names, then the index itself.
    void removeAll() const;

    QString service() const { return m_service; }

private:
    QStringList loadNames() const;
    void saveNames(const QStringList &names) const;
    QString m_service;
};

// API keys by fingerprint, and the app's index blob.
class ApiKeyVault {
public:
    static void store(const QString &value, const QString &fingerprint);
    static std::optional<QString> value(const QString &fingerprint);
    static void remove(const QString &fingerprint);
    static std::optional<QByteArray> loadIndex();
    static void saveIndex(const QByteArray &index);
    static void removeIndex();
};

// The fingerprint of an API key value, as daemons report it: "sha256:" and the hex SHA-256 of the
// value as given (callers trim it first).
QString apiKeyFingerprint(const QString &key);

// Saved server passwords, one item per server id text.
class PasswordVault {
public:
    static std::optional<QByteArray> read(const QString &serverID);
    static void store(const QByteArray &data, const QString &serverID);
    static void remove(const QString &serverID);
    static QStringList serverIDs();
};

// Web sign-ins by key.
class WebSignInVault {
public:
    static std::optional<QByteArray> read(const QString &key);
    static void store(const QByteArray &data, const QString &key);
    static void remove(const QString &key);
    static QStringList keys();
};

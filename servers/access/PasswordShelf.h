#pragma once

// Where saved passwords are kept: one protected item per server id text.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// The secret store the saved passwords are given. Calls are synchronous and throw the store's
// error (VaultError for the keyring).
class PasswordShelf {
public:
    virtual ~PasswordShelf() = default;

    // The item's bytes; none when there is no item.
    virtual std::optional<QByteArray> read(const QString &serverID) = 0;
    // Creates or replaces the item.
    virtual void store(const QByteArray &data, const QString &serverID) = 0;
    virtual void remove(const QString &serverID) = 0;
    // The id texts of every stored item.
    virtual QStringList serverIDs() = 0;
};

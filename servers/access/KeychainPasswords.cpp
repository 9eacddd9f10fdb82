#include "servers/access/KeychainPasswords.h"

#include "core/vault/Vaults.h"

std::optional<QByteArray> KeychainPasswords::read(const QString &serverID)
{
    return PasswordVault::read(serverID);
}

void KeychainPasswords::store(const QByteArray &data, const QString &serverID)
{
    PasswordVault::store(data, serverID);
}

void KeychainPasswords::remove(const QString &serverID)
{
    PasswordVault::remove(serverID);
}

QStringList KeychainPasswords::serverIDs()
{
    return PasswordVault::serverIDs();
}

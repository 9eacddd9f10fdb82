#pragma once

// The signed-in account's secrets (the account key, the ids, the service address) as one JSON
// text, kept in the keyring through the vault layer. Calls throw VaultError.

#include <QString>

#include <optional>

namespace SyncSecrets {
std::optional<QString> load();
void save(const QString &secretsJson);
void remove();
} // namespace SyncSecrets

/*
 * Keeps the secrets as a single UTF-8 vault entry, so saving and loading handle the whole text.
 */
#include "core/sync/SyncSecrets.h"

#include "core/vault/Vaults.h"

namespace {
const SecretVault &vault()
{
    // Created on first use; shares its service name with the device key, which has another entry
    // name.
    static const SecretVault shared(QStringLiteral("Vantle account"));
    return shared;
}
const QString secretsName = QStringLiteral("account-secrets");
} // namespace

namespace SyncSecrets {

std::optional<QString> load()
{
    if (auto data = vault().read(secretsName))
        return QString::fromUtf8(*data);
    return std::nullopt;
}

void save(const QString &secretsJson)
{
    vault().store(secretsJson.toUtf8(), secretsName);
}

void remove()
{
    vault().remove(secretsName);
}

} // namespace SyncSecrets

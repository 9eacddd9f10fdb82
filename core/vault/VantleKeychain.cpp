/*
 * Names the services and wipes one at a time through a temporary SecretVault, which needs nothing
 * but the service name.
 */
#include "core/vault/VantleKeychain.h"

#include "core/vault/Vaults.h"

namespace VantleKeychain {

QStringList services()
{
    return {QStringLiteral("Vantle API keys"), QStringLiteral("Vantle passwords"),   QStringLiteral("Vantle web sign-ins"),
            QStringLiteral("Vantle SSH keys"), QStringLiteral("Vantle device keys"), QStringLiteral("Vantle account"),
            QStringLiteral("Vantle push")};
}

QList<std::optional<QString>> accessGroups()
{
    return {std::nullopt};
}

void deleteAll(const QString &service, const std::optional<QString> &accessGroup)
{
    if (accessGroup)
        return;
    SecretVault(service).removeAll();
    // saveIndex() writes this blob straight to the store, so removeAll(), which follows the
    // vault's name list, does not reach it.
    if (service == QLatin1String("Vantle API keys"))
        ApiKeyVault::removeIndex(); // kept beside the indexed items
}

} // namespace VantleKeychain

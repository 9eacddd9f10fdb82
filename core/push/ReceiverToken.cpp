/*
 * Returns the 32-byte token from the vault, or draws one from OpenSSL's generator and stores it on
 * first use.
 */
#include "core/push/ReceiverToken.h"

#include "core/vault/SecretStore.h"
#include "core/vault/Vaults.h"

#include <openssl/rand.h>

namespace ReceiverToken {

QByteArray loadOrCreate()
{
    const SecretVault vault(QStringLiteral("Vantle push"));
    const QString name = QStringLiteral("receiver-token");
    // A stored value of any other length counts as absent and is replaced below.
    if (const auto stored = vault.read(name); stored && stored->size() == 32)
        return *stored;
    QByteArray token(32, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(token.data()), int(token.size())) != 1)
        throw VaultError::failed(QStringLiteral("no random bytes for the receiver token"));
    // Stored before it is returned: when this throws, no caller holds a token the vault lacks.
    vault.store(token, name);
    return token;
}

} // namespace ReceiverToken

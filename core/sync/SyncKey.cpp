/*
 * Builds an Ed25519 key pair from a 32-byte seed, signs with it, and opens boxes sealed to its
 * X25519 form. Only the seed is stored: loadOrCreate reads it from the vault and derives the pair
 * again, or generates a key and stores its seed. Both factories end in fromSeed, the one place
 * that fills the private fields, so callers get a signer with a complete pair.
 */
#include "core/sync/SyncKey.h"

#include "core/keys/SshWire.h"
#include "core/vault/Vaults.h"

#include <sodium.h>

namespace {
const QString keyService = QStringLiteral("Vantle account");
const QString keyName = QStringLiteral("device-key");

void startSodium()
{
    // sodium_init returns 1 when the library is already running, so repeated calls are fine and
    // only a negative result is a failure.
    if (sodium_init() < 0)
        throw SignerError(QStringLiteral("The cryptography library could not start."));
}
} // namespace

struct SyncSigner::Private {
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey[crypto_sign_SECRETKEYBYTES];
    unsigned char seed[crypto_sign_SEEDBYTES];
    ~Private()
    {
        sodium_memzero(secretKey, sizeof secretKey);
        sodium_memzero(seed, sizeof seed);
    }
};

SyncSigner::SyncSigner() : d(std::make_unique<Private>()) {}
SyncSigner::~SyncSigner() = default;

std::shared_ptr<SyncSigner> SyncSigner::generate()
{
    startSodium();
    QByteArray seed(crypto_sign_SEEDBYTES, Qt::Uninitialized);
    randombytes_buf(seed.data(), size_t(seed.size()));
    auto signer = fromSeed(seed);
    // The signer holds its own copy by now, so this one is wiped.
    sodium_memzero(seed.data(), size_t(seed.size()));
    return signer;
}

std::shared_ptr<SyncSigner> SyncSigner::fromSeed(const QByteArray &seed)
{
    startSodium();
    // Must come before the memcpy, which reads 32 bytes whatever the array holds.
    if (seed.size() != crypto_sign_SEEDBYTES)
        throw SignerError(QStringLiteral("The stored account key is damaged."));
    std::shared_ptr<SyncSigner> signer(new SyncSigner());
    memcpy(signer->d->seed, seed.constData(), sizeof signer->d->seed);
    crypto_sign_seed_keypair(signer->d->publicKey, signer->d->secretKey, signer->d->seed);
    return signer;
}

QString SyncSigner::algorithm() const
{
    return QStringLiteral("ssh-ed25519");
}

QByteArray SyncSigner::publicKeyBlob() const
{
    QByteArray blob;
    // Two length-prefixed strings: 4 + 11 bytes for the name and 4 + 32 for the key, 51 in all.
    ssh_wire::putString(blob, QByteArrayLiteral("ssh-ed25519"));
    ssh_wire::putString(blob, publicKey());
    return blob;
}

QByteArray SyncSigner::sign(const QByteArray &data) const
{
    QByteArray sig(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char *>(sig.data()), nullptr,
                         reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()), d->secretKey);
    return sig;
}

QByteArray SyncSigner::publicKey() const
{
    return QByteArray(reinterpret_cast<const char *>(d->publicKey), sizeof d->publicKey);
}

std::optional<QByteArray> SyncSigner::openSealed(const QByteArray &sealed) const
{
    // A sealed box is 48 bytes longer than its text; anything shorter would make the size below
    // negative. Exactly 48 bytes can open to an empty array, which is not the same as none.
    if (sealed.size() < int(crypto_box_SEALBYTES))
        return std::nullopt;
    unsigned char boxPublic[crypto_box_PUBLICKEYBYTES], boxSecret[crypto_box_SECRETKEYBYTES];
    if (crypto_sign_ed25519_pk_to_curve25519(boxPublic, d->publicKey) != 0
        || crypto_sign_ed25519_sk_to_curve25519(boxSecret, d->secretKey) != 0)
        return std::nullopt;
    QByteArray opened(sealed.size() - int(crypto_box_SEALBYTES), Qt::Uninitialized);
    const int rc = crypto_box_seal_open(reinterpret_cast<unsigned char *>(opened.data()),
                                        reinterpret_cast<const unsigned char *>(sealed.constData()), size_t(sealed.size()),
                                        boxPublic, boxSecret);
    sodium_memzero(boxSecret, sizeof boxSecret);
    if (rc != 0)
        return std::nullopt;
    return opened;
}

QByteArray SyncSigner::seed() const
{
    return QByteArray(reinterpret_cast<const char *>(d->seed), sizeof d->seed);
}

SyncKey::Loaded SyncKey::loadOrCreate()
{
    const SecretVault vault(keyService);
    if (auto stored = vault.read(keyName)) {
        // A stored seed of the wrong size throws here; it is not replaced by a new key.
        auto signer = SyncSigner::fromSeed(*stored);
        return {signer, signer->publicKey()};
    }
    auto signer = SyncSigner::generate();
    // Stored before it is returned: if this throws, the caller never gets a key that the next run
    // could not load.
    vault.store(signer->seed(), keyName);
    return {signer, signer->publicKey()};
}

#pragma once

// This device's key for the account service: an Ed25519 key that signs every request, and whose
// X25519 form opens what other devices seal to this one (SSH keys they send). It is kept in the
// keyring through the vault layer; there is no hardware key on this system, so the private half
// lives in the keyring and in this process's memory only, and no API hands it out.

#include "core/keys/HardwareSigner.h"

#include <QByteArray>

#include <memory>

class SyncSigner final : public HardwareSigner {
public:
    ~SyncSigner() override;

    // A new key. Throws SignerError.
    static std::shared_ptr<SyncSigner> generate();
    // The key from its 32-byte seed (the form the vault keeps). Throws SignerError.
    static std::shared_ptr<SyncSigner> fromSeed(const QByteArray &seed);

    // "ssh-ed25519".
    QString algorithm() const override;
    QByteArray publicKeyBlob() const override;
    // The Ed25519 signature (64 bytes) of `data` itself.
    QByteArray sign(const QByteArray &data) const override;

    // The 32-byte Ed25519 public key.
    QByteArray publicKey() const;
    // Opens a sealed box made for this key's X25519 form; none when it was not made for it or
    // was altered.
    std::optional<QByteArray> openSealed(const QByteArray &sealed) const;

    // The seed, for the vault only.
    QByteArray seed() const;

private:
    SyncSigner();
    struct Private;
    std::unique_ptr<Private> d;
};

struct SyncKey {
    struct Loaded {
        std::shared_ptr<SyncSigner> signer;
        QByteArray publicKey; // Ed25519, 32 bytes
    };
    // This device's key, made and stored on first use. Throws VaultError or SignerError.
    static Loaded loadOrCreate();
};

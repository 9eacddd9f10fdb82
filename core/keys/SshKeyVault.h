#pragma once

// The private halves of the user's SSH keys in the key vault: "software:<fp>" holds a key's private
// OpenSSH text, "enclave:<fp>" a P-256 key's data. Calls are synchronous and throw VaultError.

#include "core/keys/HardwareSigner.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

// Private halves of the user's SSH keys, by fingerprint.
class SshKeyVault {
public:
    struct EnclaveKey {
        std::shared_ptr<SecureEnclaveSigner> signer;
        QByteArray blob;
    };

    // The fingerprints whose private half this device holds.
    static QStringList held();
    // The private OpenSSH text of a software key; none when not held.
    static std::optional<QString> software(const QString &fingerprint);
    // The signer of an enclave key; none when not held.
    static std::shared_ptr<SecureEnclaveSigner> enclaveSigner(const QString &fingerprint);
    static void storeSoftware(const QString &text, const QString &fingerprint);
    static void storeEnclave(const QByteArray &blob, const QString &fingerprint);
    static void remove(const QString &fingerprint);
    // A new P-256 key; not stored until storeEnclave.
    static EnclaveKey makeEnclaveKey();
};

#pragma once

// Keys that sign without ever handing out their private half: this device's key, enclave keys
// of the key library, the approval key. On this system they are P-256 keys kept in the vault.

#include "core/Errors.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

struct evp_pkey_st;

// A signer whose private key stays with us. Safe to use from any thread.
class HardwareSigner {
public:
    virtual ~HardwareSigner() = default;

    // The SSH algorithm name ("ecdsa-sha2-nistp256").
    virtual QString algorithm() const = 0;
    // The SSH public key blob (the wire form the public line carries in Base64).
    virtual QByteArray publicKeyBlob() const = 0;
    // "<algorithm> <base64 blob>" followed by " <comment>" when the comment is not empty.
    QString publicKeyLine(const QString &comment = {}) const;
    // An ECDSA signature (DER) over SHA-256 of `data`. Throws SignerError.
    virtual QByteArray sign(const QByteArray &data) const = 0;
};

// A P-256 key kept in the vault. Its data (blob()) is opaque to the app and only ever goes
// back to the vault. The name is the Mac's, where such keys live in the Secure Enclave; on Linux
// the vault is the desktop keyring, sealed with this device's key.
class SecureEnclaveSigner : public HardwareSigner {
public:
    ~SecureEnclaveSigner() override;

    // A new key. Throws SignerError.
    static std::shared_ptr<SecureEnclaveSigner> generate();
    // The key from its stored data. Throws SignerError when the data is not such a key.
    static std::shared_ptr<SecureEnclaveSigner> fromBlob(const QByteArray &blob);

    QString algorithm() const override;
    QByteArray publicKeyBlob() const override;
    QByteArray sign(const QByteArray &data) const override;
    // The public key as an uncompressed X9.63 point (0x04 || X || Y).
    QByteArray publicKeyX963() const;

    // The stored data (core only: the vault keeps it, the SSH layer hands it to libssh).
    QByteArray blob() const;
    // The OpenSSL key (core only: key agreement for pushes).
    evp_pkey_st *privateKey() const;

private:
    SecureEnclaveSigner();
    struct Private;
    std::unique_ptr<Private> d;
};

// This device's login key, kept in the vault.
struct DeviceKey {
    std::shared_ptr<SecureEnclaveSigner> signer;
    QString publicLine;   // "ecdsa-sha2-nistp256 ... <deviceName>"
    bool created = false; // made by this call

    // Loads the device key, or makes and stores it. Throws VaultError or SignerError.
    static DeviceKey loadOrCreate(const QString &deviceName);
};

// This device's key for signing approvals, announced to daemons with its device id.
struct ApprovalKey {
    QString deviceID;  // upper-case UUID text, fixed per device
    QString publicKey; // Base64 of the X9.63 public point
    std::shared_ptr<SecureEnclaveSigner> signer;

    // Throws VaultError or SignerError.
    static ApprovalKey loadOrCreate();
    // Signs `message`; `reason` says why (for the log). Throws SignerError.
    QByteArray sign(const QByteArray &message, const QString &reason) const;
};

// This device's key for push messages.
struct DevicePushKey {
    std::shared_ptr<SecureEnclaveSigner> key;

    // Throws VaultError or SignerError.
    static DevicePushKey loadOrCreate();
    // The key when this device has one (the notification receiver never makes one). Throws
    // VaultError or SignerError.
    static std::optional<DevicePushKey> load();
    // The public key as an uncompressed X9.63 point.
    QByteArray publicKeyX963() const { return key->publicKeyX963(); }
};

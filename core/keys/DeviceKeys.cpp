// This device's own keys (its login key, approval key and push key): signers kept in the vault.
// Apart from the signers themselves, so that what only signs (the SSH layer) links no vault.

#include "core/keys/HardwareSigner.h"

#include "core/Json.h"
#include "core/Log.h"
#include "core/keys/DeviceKeyFile.h"
#include "core/keys/SshKeyVault.h"
#include "core/keys/SshKeys.h"
#include "core/vault/Vaults.h"

#include <QCoreApplication>
#include <QUuid>

namespace {
const QString deviceService = QStringLiteral("Vantle device keys");

// A P-256 key kept under `name` in the device-key vault; made and stored when missing.
std::pair<std::shared_ptr<SecureEnclaveSigner>, bool> loadOrMake(const QString &name)
{
    const SecretVault vault(deviceService);
    if (const auto data = vault.read(name))
        return {SecureEnclaveSigner::fromBlob(*data), false};
    auto signer = SecureEnclaveSigner::generate();
    vault.store(signer->blob(), name);
    return {std::move(signer), true};
}
} // namespace

DeviceKey DeviceKey::loadOrCreate(const QString &deviceName)
{
    // The device key is an enclave key of the SSH key vault, so it counts as held; the device
    // vault only remembers which fingerprint it is.
    DeviceKey out;
    if (DeviceKeyFile::exists()) {
        out.signer = DeviceKeyFile::load();
        out.publicLine = out.signer->publicKeyLine(deviceName.simplified());
        return out;
    }
    const SecretVault vault(deviceService);
    if (const auto fp = vault.read(QStringLiteral("device-key"))) {
        out.signer = SshKeyVault::enclaveSigner(QString::fromUtf8(*fp));
        if (!out.signer)
            qCWarning(lcKeys) << "This device's key is missing from the key vault; making a new one.";
    }
    if (!out.signer) {
        auto made = SshKeyVault::makeEnclaveKey();
        const QString fp = sshFingerprintOfBlob(made.signer->publicKeyBlob());
        SshKeyVault::storeEnclave(made.blob, fp);
        vault.store(fp.toUtf8(), QStringLiteral("device-key"));
        out.signer = made.signer;
        out.created = true;
    }
    out.publicLine = out.signer->publicKeyLine(deviceName.simplified());
    return out;
}

ApprovalKey ApprovalKey::loadOrCreate()
{
    const SecretVault vault(deviceService);
    ApprovalKey out;
    auto [signer, made] = loadOrMake(QStringLiteral("approval-key"));
    out.signer = signer;
    const auto id = vault.read(QStringLiteral("device-id"));
    if (id && !QUuid::fromString(QString::fromUtf8(*id)).isNull()) {
        out.deviceID = QString::fromUtf8(*id);
    } else {
        out.deviceID = uuidText(QUuid::createUuid());
        vault.store(out.deviceID.toUtf8(), QStringLiteral("device-id"));
    }
    out.publicKey = QString::fromLatin1(signer->publicKeyX963().toBase64());
    return out;
}

QByteArray ApprovalKey::sign(const QByteArray &message, const QString &reason) const
{
    if (!signer)
        throw SignerError(QCoreApplication::translate("HardwareSigner", "There is no approval key to sign with."));
    qCInfo(lcKeys) << "Signing:" << reason;
    return signer->sign(message);
}

DevicePushKey DevicePushKey::loadOrCreate()
{
    return DevicePushKey{loadOrMake(QStringLiteral("push-key")).first};
}

std::optional<DevicePushKey> DevicePushKey::load()
{
    const SecretVault vault(deviceService);
    const auto data = vault.read(QStringLiteral("push-key"));
    if (!data)
        return std::nullopt;
    return DevicePushKey{SecureEnclaveSigner::fromBlob(*data)};
}

#include "core/keys/SshKeyVault.h"

#include "core/vault/Vaults.h"

namespace {
const SecretVault &sshKeys()
{
    static const SecretVault vault(QStringLiteral("Vantle SSH keys"));
    return vault;
}

const QString softwarePrefix = QStringLiteral("software:");
const QString enclavePrefix = QStringLiteral("enclave:");
} // namespace

QStringList SshKeyVault::held()
{
    QStringList out;
    for (const auto &name : sshKeys().names()) {
        QString fp;
        if (name.startsWith(softwarePrefix))
            fp = name.mid(softwarePrefix.size());
        else if (name.startsWith(enclavePrefix))
            fp = name.mid(enclavePrefix.size());
        if (!fp.isEmpty() && !out.contains(fp))
            out.append(fp);
    }
    return out;
}

std::optional<QString> SshKeyVault::software(const QString &fingerprint)
{
    const auto data = sshKeys().read(softwarePrefix + fingerprint);
    if (!data)
        return std::nullopt;
    return QString::fromUtf8(*data);
}

std::shared_ptr<SecureEnclaveSigner> SshKeyVault::enclaveSigner(const QString &fingerprint)
{
    const auto data = sshKeys().read(enclavePrefix + fingerprint);
    if (!data)
        return nullptr;
    return SecureEnclaveSigner::fromBlob(*data);
}

void SshKeyVault::storeSoftware(const QString &text, const QString &fingerprint)
{
    sshKeys().store(text.toUtf8(), softwarePrefix + fingerprint);
}

void SshKeyVault::storeEnclave(const QByteArray &blob, const QString &fingerprint)
{
    sshKeys().store(blob, enclavePrefix + fingerprint);
}

void SshKeyVault::remove(const QString &fingerprint)
{
    sshKeys().remove(softwarePrefix + fingerprint);
    sshKeys().remove(enclavePrefix + fingerprint);
}

SshKeyVault::EnclaveKey SshKeyVault::makeEnclaveKey()
{
    auto signer = SecureEnclaveSigner::generate();
    auto blob = signer->blob();
    return {std::move(signer), std::move(blob)};
}

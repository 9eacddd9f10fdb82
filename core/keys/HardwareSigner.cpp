#include "core/keys/HardwareSigner.h"

#include "core/Errors.h"
#include "core/Json.h"
#include "core/Log.h"
#include "core/keys/DeviceKeyFile.h"
#include "core/keys/SshKeyVault.h"
#include "core/keys/SshKeys.h"
#include "core/keys/SshWire.h"
#include "core/vault/Vaults.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QUuid>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

namespace {
struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

QString signerText(const char *text)
{
    return QCoreApplication::translate("HardwareSigner", text);
}

const QString deviceService = QStringLiteral("Vantle device keys");
} // namespace

QString HardwareSigner::publicKeyLine(const QString &comment) const
{
    QString line = algorithm() + QLatin1Char(' ') + QString::fromLatin1(publicKeyBlob().toBase64());
    if (!comment.isEmpty())
        line += QLatin1Char(' ') + comment;
    return line;
}

struct SecureEnclaveSigner::Private {
    PkeyPtr key;
};

SecureEnclaveSigner::SecureEnclaveSigner() : d(std::make_unique<Private>()) {}
SecureEnclaveSigner::~SecureEnclaveSigner() = default;

std::shared_ptr<SecureEnclaveSigner> SecureEnclaveSigner::generate()
{
    EVP_PKEY *raw = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    if (!raw)
        throw SignerError(signerText("A new key couldn't be made."));
    std::shared_ptr<SecureEnclaveSigner> signer(new SecureEnclaveSigner);
    signer->d->key.reset(raw);
    return signer;
}

std::shared_ptr<SecureEnclaveSigner> SecureEnclaveSigner::fromBlob(const QByteArray &blob)
{
    const auto *p = reinterpret_cast<const unsigned char *>(blob.constData());
    EVP_PKEY *raw = d2i_AutoPrivateKey(nullptr, &p, long(blob.size()));
    if (!raw)
        throw SignerError(signerText("The stored key can't be read."));
    PkeyPtr key(raw);
    char group[64] = {};
    size_t groupLength = 0;
    if (!EVP_PKEY_is_a(raw, "EC")
        || !EVP_PKEY_get_utf8_string_param(raw, OSSL_PKEY_PARAM_GROUP_NAME, group, sizeof group, &groupLength)
        || QByteArray(group) != "prime256v1")
        throw SignerError(signerText("The stored key isn't a P-256 key."));
    std::shared_ptr<SecureEnclaveSigner> signer(new SecureEnclaveSigner);
    signer->d->key = std::move(key);
    return signer;
}

evp_pkey_st *SecureEnclaveSigner::privateKey() const
{
    return d->key.get();
}

QString SecureEnclaveSigner::algorithm() const
{
    return QStringLiteral("ecdsa-sha2-nistp256");
}

QByteArray SecureEnclaveSigner::publicKeyX963() const
{
    size_t length = 0;
    if (!EVP_PKEY_get_octet_string_param(d->key.get(), OSSL_PKEY_PARAM_PUB_KEY, nullptr, 0, &length) || length == 0)
        throw SignerError(signerText("The key's public half can't be read."));
    QByteArray out(qsizetype(length), '\0');
    if (!EVP_PKEY_get_octet_string_param(d->key.get(), OSSL_PKEY_PARAM_PUB_KEY, reinterpret_cast<unsigned char *>(out.data()),
                                         length, &length))
        throw SignerError(signerText("The key's public half can't be read."));
    out.truncate(qsizetype(length));
    if (out.size() != 65 || out.at(0) != 0x04)
        throw SignerError(signerText("The key's public half has an unexpected form."));
    return out;
}

QByteArray SecureEnclaveSigner::publicKeyBlob() const
{
    QByteArray blob;
    ssh_wire::putString(blob, "ecdsa-sha2-nistp256");
    ssh_wire::putString(blob, "nistp256");
    ssh_wire::putString(blob, publicKeyX963());
    return blob;
}

QByteArray SecureEnclaveSigner::sign(const QByteArray &data) const
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    if (!ctx)
        throw SignerError(signerText("The key couldn't sign."));
    QByteArray out;
    size_t length = 0;
    bool ok = EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, d->key.get()) == 1
        && EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size())) == 1;
    if (ok) {
        out.resize(qsizetype(length));
        ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(out.data()), &length,
                            reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
            == 1;
        out.truncate(qsizetype(length));
    }
    EVP_MD_CTX_free(ctx);
    if (!ok)
        throw SignerError(signerText("The key couldn't sign."));
    return out;
}

QByteArray SecureEnclaveSigner::blob() const
{
    unsigned char *der = nullptr;
    const int length = i2d_PrivateKey(d->key.get(), &der);
    if (length <= 0 || !der)
        throw SignerError(signerText("The key couldn't be stored."));
    QByteArray out(reinterpret_cast<const char *>(der), length);
    OPENSSL_clear_free(der, size_t(length));
    return out;
}

namespace {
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
        throw SignerError(signerText("There is no approval key to sign with."));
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

#include "core/keys/HardwareSigner.h"

#include "core/Errors.h"
#include "core/keys/SshWire.h"

#include <QCoreApplication>
#include <QCryptographicHash>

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
        && EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size()))
            == 1;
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

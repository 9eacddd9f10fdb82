#include "core/keys/SshKeys.h"

#include "core/Errors.h"
#include "core/keys/SshWire.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QRegularExpression>

#include <libssh/libssh.h>

#include <memory>

namespace {
struct KeyFree {
    void operator()(ssh_key key) const { ssh_key_free(key); }
};
using KeyPtr = std::unique_ptr<std::remove_pointer_t<ssh_key>, KeyFree>;

QString keyText(const char *text)
{
    return QCoreApplication::translate("SshKeys", text);
}

QString publicBase64(ssh_key key)
{
    char *b64 = nullptr;
    if (ssh_pki_export_pubkey_base64(key, &b64) != SSH_OK || !b64)
        throw CoreError::failed(keyText("The key's public half couldn't be read."));
    QString out = QString::fromLatin1(b64);
    ssh_string_free_char(b64);
    return out;
}

SshKey describe(ssh_key key, const QString &privateText, const QString &comment)
{
    SshKey out;
    out.privateOpenssh = privateText;
    out.algorithm = QString::fromLatin1(ssh_key_type_to_char(ssh_key_type(key)));
    out.comment = comment;
    const QString bare = out.algorithm + QLatin1Char(' ') + publicBase64(key);
    out.publicLine = comment.isEmpty() ? bare : sshPublicKeyWithName(bare, comment);
    out.fingerprint = sshKeyFingerprint(bare).value_or(QString());
    return out;
}

// Whether a private key text is protected by a passphrase, as far as its text tells.
bool isEncrypted(const QString &text)
{
    if (text.contains(QLatin1String("ENCRYPTED")))
        return true; // PEM: "Proc-Type: 4,ENCRYPTED" or "BEGIN ENCRYPTED PRIVATE KEY"
    static const QRegularExpression body(
        QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----(.*)-----END OPENSSH PRIVATE KEY-----"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto m = body.match(text);
    if (!m.hasMatch())
        return false;
    QByteArray b64 = m.captured(1).toLatin1();
    b64.replace('\n', "").replace('\r', "").replace(' ', "");
    const QByteArray raw = QByteArray::fromBase64(b64);
    static const QByteArray magic("openssh-key-v1", 15); // with its NUL
    if (!raw.startsWith(magic))
        return false;
    ssh_wire::Reader reader(raw.mid(magic.size()));
    const auto cipher = reader.string();
    return cipher && *cipher != "none";
}

// The comment an unencrypted OpenSSH private key carries after its private fields.
QString opensshComment(const QString &text)
{
    static const QRegularExpression body(
        QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----(.*)-----END OPENSSH PRIVATE KEY-----"),
        QRegularExpression::DotMatchesEverythingOption);
    const auto m = body.match(text);
    if (!m.hasMatch())
        return {};
    QByteArray b64 = m.captured(1).toLatin1();
    b64.replace('\n', "").replace('\r', "").replace(' ', "");
    const QByteArray raw = QByteArray::fromBase64(b64);
    static const QByteArray magic("openssh-key-v1", 15);
    if (!raw.startsWith(magic))
        return {};
    ssh_wire::Reader r(raw.mid(magic.size()));
    const auto cipher = r.string();
    if (!cipher || *cipher != "none")
        return {};
    r.string(); // kdf name
    r.string(); // kdf options
    const auto count = r.uint32();
    if (!count || *count != 1)
        return {};
    r.string(); // public key
    const auto priv = r.string();
    if (!priv)
        return {};
    ssh_wire::Reader p(*priv);
    p.uint32();
    p.uint32();
    const auto type = p.string();
    if (!type)
        return {};
    // The private fields per type, then the comment.
    int fields = 0;
    if (*type == "ssh-ed25519")
        fields = 2;
    else if (type->startsWith("ecdsa-sha2-"))
        fields = 3;
    else if (*type == "ssh-rsa")
        fields = 6;
    else
        return {};
    for (int i = 0; i < fields; ++i)
        if (!p.string())
            return {};
    const auto comment = p.string();
    return comment ? QString::fromUtf8(*comment) : QString();
}
} // namespace

SshKey generateSshKey(const QString &algorithm, const QString &name)
{
    if (algorithm != QLatin1String("ed25519"))
        throw CoreError::failed(keyText("Only ed25519 keys can be made here."));
    ssh_key raw = nullptr;
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &raw) != SSH_OK || !raw)
        throw CoreError::failed(keyText("The key couldn't be made."));
    KeyPtr key(raw);
    char *b64 = nullptr;
    if (ssh_pki_export_privkey_base64(key.get(), nullptr, nullptr, nullptr, &b64) != SSH_OK || !b64)
        throw CoreError::failed(keyText("The new key couldn't be written out."));
    const QString privateText = QString::fromLatin1(b64);
    ssh_string_free_char(b64);
    return describe(key.get(), privateText, name);
}

SshKey importSshKey(const QString &text, const std::optional<QString> &passphrase)
{
    const QString trimmed = text.trimmed() + QLatin1Char('\n');
    const bool encrypted = isEncrypted(trimmed);
    const bool hasPassphrase = passphrase && !passphrase->isEmpty();
    if (encrypted && !hasPassphrase)
        throw CoreError::failed(keyText("This key is protected by a passphrase. Enter its passphrase to import it."));
    const QByteArray utf8 = trimmed.toUtf8();
    const QByteArray secret = hasPassphrase ? passphrase->toUtf8() : QByteArray();
    ssh_key raw = nullptr;
    const int rc = ssh_pki_import_privkey_base64(utf8.constData(), hasPassphrase ? secret.constData() : nullptr, nullptr, nullptr,
                                                 &raw);
    if (rc != SSH_OK || !raw) {
        if (encrypted)
            throw CoreError::failed(keyText("The passphrase is wrong, or the key can't be read."));
        throw CoreError::failed(keyText("This isn't a private key this app can read."));
    }
    KeyPtr key(raw);
    return describe(key.get(), trimmed, encrypted ? QString() : opensshComment(trimmed));
}

QString sshFingerprintOfBlob(const QByteArray &blob)
{
    return QStringLiteral("SHA256:")
        + QString::fromLatin1(
               QCryptographicHash::hash(blob, QCryptographicHash::Sha256).toBase64(QByteArray::OmitTrailingEquals));
}

std::optional<QString> sshKeyFingerprint(const QString &publicLine) noexcept
{
    try {
        const auto blob = ssh_wire::publicLineBlob(publicLine);
        if (!blob)
            return std::nullopt;
        return sshFingerprintOfBlob(*blob);
    } catch (...) {
        return std::nullopt;
    }
}

QString sshPublicKeyWithName(const QString &publicLine, const QString &name)
{
    const QStringList parts = publicLine.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return publicLine.trimmed();
    QString clean = name;
    for (QChar &c : clean)
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            c = QLatin1Char(' ');
    clean = clean.trimmed();
    const QString bare = parts[0] + QLatin1Char(' ') + parts[1];
    return clean.isEmpty() ? bare : bare + QLatin1Char(' ') + clean;
}

QString exportSshPrivateKey(const QString &privateOpenssh, const std::optional<QString> &passphrase)
{
    const QByteArray utf8 = (privateOpenssh.trimmed() + QLatin1Char('\n')).toUtf8();
    ssh_key raw = nullptr;
    if (ssh_pki_import_privkey_base64(utf8.constData(), nullptr, nullptr, nullptr, &raw) != SSH_OK || !raw)
        throw CoreError::failed(keyText("The private key couldn't be read."));
    KeyPtr key(raw);
    const bool encrypt = passphrase && !passphrase->isEmpty();
    const QByteArray secret = encrypt ? passphrase->toUtf8() : QByteArray();
    char *b64 = nullptr;
    const int rc = ssh_pki_export_privkey_base64(key.get(), encrypt ? secret.constData() : nullptr, nullptr, nullptr, &b64);
    if (rc != SSH_OK || !b64)
        throw CoreError::failed(keyText("The private key couldn't be written out."));
    QString out = QString::fromLatin1(b64);
    ssh_string_free_char(b64);
    return out;
}

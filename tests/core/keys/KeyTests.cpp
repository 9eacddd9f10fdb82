/*
 * Checks SSH key handling against two outside references: the ssh-keygen program for fingerprints,
 * public lines and key files, and OpenSSL for signatures. Helpers run ssh-keygen in a temporary
 * directory and return the private key's path; the public key is read from the same path with
 * ".pub" added. The tests then compare what the key functions make of those files with what
 * ssh-keygen says of them. The last test needs no files: it makes a hardware signer, restores it
 * from its stored blob, and has OpenSSL verify a signature using the public point.
 */
#include "TestSupport.h"

#include "core/keys/HardwareSigner.h"
#include "core/keys/SshKeys.h"
#include "core/keys/SshWire.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>

namespace {
// Gives an empty string when the file can't be opened, so a missing key file shows up as a failed
// comparison in the calling test.
QString readText(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// Makes a key with OpenSSH's ssh-keygen; returns the private key's path.
QString keygen(const QTemporaryDir &dir, const QString &name, const QStringList &type, const QString &passphrase,
               const QString &comment = QStringLiteral("made-by-keygen"))
{
    const QString path = dir.filePath(name);
    QProcess p;
    // The -N option passes the passphrase on the command line, so ssh-keygen does not stop to ask
    // for one. An empty passphrase leaves the private key unencrypted.
    p.start(QStringLiteral("ssh-keygen"),
            type
                + QStringList{QStringLiteral("-q"), QStringLiteral("-N"), passphrase, QStringLiteral("-C"), comment,
                              QStringLiteral("-f"), path});
    // EXPECT is used because ASSERT returns without a value and would not compile in a function
    // that returns a QString. The path is therefore returned even when ssh-keygen failed.
    EXPECT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    return path;
}

// Asks ssh-keygen for the fingerprint, which makes the expected value independent of the code
// under test.
QString keygenFingerprint(const QString &publicPath)
{
    QProcess p;
    p.start(QStringLiteral("ssh-keygen"),
            {QStringLiteral("-l"), QStringLiteral("-E"), QStringLiteral("sha256"), QStringLiteral("-f"), publicPath});
    EXPECT_TRUE(p.waitForFinished(30000));
    // The output line reads as bits, fingerprint, comment and type, separated by spaces. Sections
    // count from 0, so section 1 is the fingerprint with its "SHA256:" prefix.
    return QString::fromUtf8(p.readAllStandardOutput()).section(QLatin1Char(' '), 1, 1);
}
} // namespace

TEST(SshKeys, FingerprintsMatchOpenSsh)
{
    QTemporaryDir dir;
    for (const auto &type :
         {QStringList{"-t", "ed25519"}, QStringList{"-t", "ecdsa", "-b", "256"}, QStringList{"-t", "rsa", "-b", "2048"}}) {
        // The key type serves as the file name, so the three keys do not collide; ssh-keygen would
        // ask before overwriting an existing file.
        const QString path = keygen(dir, type[1], type, QString());
        const QString line = readText(path + ".pub").trimmed();
        EXPECT_EQ(sshKeyFingerprint(line), keygenFingerprint(path + ".pub")) << type.join(' ').toStdString();
    }
}

TEST(SshKeys, UnreadableLinesHaveNoFingerprint)
{
    QTemporaryDir dir;
    const QString good = readText(keygen(dir, "k", {"-t", "ed25519"}, QString()) + ".pub").trimmed();
    // Section 1 of a public line is the Base64 blob between the algorithm and the comment.
    const QString blob = good.section(' ', 1, 1);
    // The blob cut to 20 characters is still well-formed Base64, since 20 is a multiple of 4. It
    // decodes to 15 bytes, just the 4-byte length and the 11 letters of "ssh-ed25519", so the
    // refusal has to come from the missing key field.
    const QStringList bad = {
        QString(),
        QStringLiteral("ssh-ed25519"),
        QStringLiteral("ssh-ed25519 not*base64"),
        QStringLiteral("ssh-rsa ") + blob,                                                 // blob names another algorithm
        QStringLiteral("ssh-ed25519 ") + blob.left(20),                                    // cut short
        QStringLiteral("ssh-ed25519 ") + blob + QStringLiteral(" a\nssh-ed25519 ") + blob, // two lines
        QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAA"),                            // length running past the end
    };
    for (const auto &line : bad)
        EXPECT_FALSE(sshKeyFingerprint(line).has_value()) << line.toStdString();
    // The same key with trailing spaces is accepted, which shows that the lines above fail for
    // their damage and not for the key they were built from.
    EXPECT_TRUE(sshKeyFingerprint(good + QStringLiteral("   ")).has_value());
}

TEST(SshKeys, GeneratedKeyReadsBack)
{
    const SshKey key = generateSshKey(QStringLiteral("ed25519"), QStringLiteral("laptop key"));
    EXPECT_EQ(key.algorithm, QStringLiteral("ssh-ed25519"));
    EXPECT_TRUE(key.publicLine.startsWith(QStringLiteral("ssh-ed25519 ")));
    EXPECT_TRUE(key.publicLine.endsWith(QStringLiteral(" laptop key")));
    EXPECT_EQ(key.comment, QStringLiteral("laptop key"));
    // Ties the two ways to a fingerprint together: the one stored in the key and the one worked
    // out from its public line.
    EXPECT_EQ(sshKeyFingerprint(key.publicLine), key.fingerprint);
    EXPECT_TRUE(key.privateOpenssh.contains(QStringLiteral("BEGIN OPENSSH PRIVATE KEY")));

    // No passphrase is given, so this also requires that a generated private key is written
    // unencrypted.
    const SshKey again = importSshKey(key.privateOpenssh, std::nullopt);
    EXPECT_EQ(again.fingerprint, key.fingerprint);
    // A second key must differ from the first, which would fail if generation were fixed or reused
    // its result.
    EXPECT_NE(generateSshKey(QStringLiteral("ed25519"), QString()).fingerprint, key.fingerprint);
    EXPECT_THROW(generateSshKey(QStringLiteral("dsa"), QStringLiteral("x")), CoreError);
}

TEST(SshKeys, ImportReadsOpenSshKeysAndTheirComment)
{
    QTemporaryDir dir;
    for (const auto &type :
         {QStringList{"-t", "ed25519"}, QStringList{"-t", "ecdsa", "-b", "256"}, QStringList{"-t", "rsa", "-b", "2048"}}) {
        const QString path = keygen(dir, "plain-" + type[1], type, QString(), QStringLiteral("me@box"));
        const SshKey key = importSshKey(readText(path), std::nullopt);
        EXPECT_EQ(key.fingerprint, keygenFingerprint(path + ".pub"));
        EXPECT_EQ(key.comment, QStringLiteral("me@box"));
        // The whole line is compared, so algorithm, blob and comment must all match what
        // ssh-keygen wrote, down to the spacing.
        EXPECT_EQ(key.publicLine, readText(path + ".pub").trimmed());
    }
}

TEST(SshKeys, PassphraseProblemsSayPassphrase)
{
    QTemporaryDir dir;
    const QString path = keygen(dir, "locked", {"-t", "ed25519"}, QStringLiteral("open sesame"));
    const QString text = readText(path);
    // Three cases: no passphrase given, an empty one, and a wrong one. Each must end in a
    // CoreError that mentions the passphrase.
    for (const std::optional<QString> &wrong :
         {std::optional<QString>(), std::optional<QString>(QString()), std::optional<QString>(QStringLiteral("guess"))}) {
        try {
            importSshKey(text, wrong);
            // Without this line an import that throws nothing would pass unnoticed, as the checks
            // sit in the catch block.
            ADD_FAILURE() << "imported without the right passphrase";
        } catch (const CoreError &e) {
            EXPECT_TRUE(e.message().contains(QStringLiteral("passphrase"))) << e.message().toStdString();
            // The message may end up on screen or in a log, so it must not repeat what was typed.
            EXPECT_FALSE(e.message().contains(QStringLiteral("guess")));
        }
    }
    EXPECT_EQ(importSshKey(text, QStringLiteral("open sesame")).fingerprint, keygenFingerprint(path + ".pub"));
    EXPECT_THROW(importSshKey(QStringLiteral("hello"), std::nullopt), CoreError);
}

TEST(SshKeys, PublicKeyWithName)
{
    const QString bare = QStringLiteral("ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl");
    EXPECT_EQ(sshPublicKeyWithName(bare + " old name", QStringLiteral("new")), bare + " new");
    // A public key has to stay on one line, so the newline becomes a space and the trailing
    // carriage return goes.
    EXPECT_EQ(sshPublicKeyWithName(bare, QStringLiteral("two\nlines\r")), bare + " two lines");
    // An empty name removes the old one together with the space before it.
    EXPECT_EQ(sshPublicKeyWithName(bare + " old", QString()), bare);
}

TEST(SecureEnclaveSigner, PublicLineAndSignatureVerify)
{
    auto signer = SecureEnclaveSigner::generate();
    const QString line = signer->publicKeyLine(QStringLiteral("this device"));
    EXPECT_TRUE(line.startsWith(QStringLiteral("ecdsa-sha2-nistp256 ")));
    EXPECT_TRUE(line.endsWith(QStringLiteral(" this device")));
    EXPECT_TRUE(sshKeyFingerprint(line).has_value());

    // The stored data brings back the same key.
    auto again = SecureEnclaveSigner::fromBlob(signer->blob());
    EXPECT_EQ(again->publicKeyBlob(), signer->publicKeyBlob());
    EXPECT_THROW(SecureEnclaveSigner::fromBlob(QByteArray("not a key")), SignerError);

    // The signature verifies with the public point alone.
    const QByteArray message("approve this");
    // The restored signer signs, while the point below comes from the first one. The check passes
    // only if the blob brought back the same private key.
    const QByteArray signature = again->sign(message);
    const QByteArray point = signer->publicKeyX963();
    // An uncompressed P-256 point is one format byte and two 32-byte coordinates: 1 + 32 + 32 =
    // 65.
    ASSERT_EQ(point.size(), 65);
    // The parameters point into point's buffer and copy nothing, so point must outlive the
    // EVP_PKEY_fromdata call. The casts are there because the construct functions take non-const
    // pointers. A size of 0 for the group name lets OpenSSL measure the string itself.
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char *>("prime256v1"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, const_cast<char *>(point.constData()), size_t(point.size())),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY_CTX *fromData = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY *pub = nullptr;
    ASSERT_EQ(EVP_PKEY_fromdata_init(fromData), 1);
    ASSERT_EQ(EVP_PKEY_fromdata(fromData, &pub, EVP_PKEY_PUBLIC_KEY, params), 1);
    // Hashes the message with SHA-256 and checks the signature against it, using a new context for
    // each message.
    auto verify = [&](const QByteArray &m) {
        EVP_MD_CTX *ctx = EVP_MD_CTX_new();
        EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, pub);
        const int ok = EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char *>(signature.constData()),
                                        size_t(signature.size()), reinterpret_cast<const unsigned char *>(m.constData()),
                                        size_t(m.size()));
        EVP_MD_CTX_free(ctx);
        // OpenSSL returns 1 only for a match; 0 and negative values both mean that it did not
        // verify, so a plain truth test would take an error for success.
        return ok == 1;
    };
    EXPECT_TRUE(verify(message));
    // A changed message must fail with the same key and signature, or the check above would prove
    // nothing.
    EXPECT_FALSE(verify(QByteArray("approve that")));
    EVP_PKEY_free(pub);
    EVP_PKEY_CTX_free(fromData);
}

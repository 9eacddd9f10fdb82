#pragma once

// Making, reading and naming SSH keys.

#include "core/Errors.h"

#include <QByteArray>
#include <QString>

#include <optional>

// A key pair as the key library keeps it: the private half as OpenSSH text (which goes to the
// vault only), the public line, its fingerprint, algorithm name and comment.
struct SshKey {
    QString privateOpenssh;
    QString publicLine;  // "<algorithm> <base64> <comment>"
    QString fingerprint; // "SHA256:..."
    QString algorithm;   // "ssh-ed25519", "ecdsa-sha2-nistp256", "ssh-rsa", ...
    QString comment;
};

// A new key of `algorithm` ("ed25519") with `name` as its comment. Throws CoreError::failed.
SshKey generateSshKey(const QString &algorithm, const QString &name);

// Reads a private key in OpenSSH (or PEM) text; `passphrase` none when empty. A missing or wrong
// passphrase throws a CoreError whose text contains "passphrase"; unreadable text throws too.
SshKey importSshKey(const QString &text, const std::optional<QString> &passphrase);

// "SHA256:" + unpadded Base64 of the SHA-256 of a public line's key blob; none when the line
// cannot be read. Never throws.
std::optional<QString> sshKeyFingerprint(const QString &publicLine) noexcept;

// "SHA256:" + unpadded Base64 of the SHA-256 of a key blob.
QString sshFingerprintOfBlob(const QByteArray &blob);

// The public line with its comment replaced by `name` (line breaks in the name become spaces).
QString sshPublicKeyWithName(const QString &publicLine, const QString &name);

// The text of a private key file for use outside the app: the OpenSSH private key, encrypted with
// `passphrase` when one is given. Throws CoreError::failed when the key can't be read or written.
QString exportSshPrivateKey(const QString &privateOpenssh, const std::optional<QString> &passphrase);

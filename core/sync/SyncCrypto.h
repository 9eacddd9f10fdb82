#pragma once

// The account's end-to-end encryption (libsodium): keys from the master password (Argon2id),
// sealed item bodies and account keys (XChaCha20-Poly1305), boxes sealed to another device or to
// the recovery code (X25519), request signatures (Ed25519), recovery codes and pairing check codes.

#include <QByteArray>
#include <QString>

#include <optional>

namespace SyncCrypto {

// What the master password gives: the key that proves it to the service and the key that
// seals the account key. The service sees only the first.
struct PasswordKeys {
    QByteArray authKey; // 32 bytes
    QByteArray wrapKey; // 32 bytes
};

// The costs new accounts and new passwords use.
constexpr qint64 opsLimit = 3;
constexpr qint64 memLimit = 64 * 1024 * 1024;
constexpr int saltSize = 16;
constexpr int keySize = 32;

// Argon2id; takes a fraction of a second and the memory limit: run it off the main thread.
// Throws CoreError when the parameters are out of range or memory runs out.
PasswordKeys passwordKeys(const QString &password, const QByteArray &salt, qint64 ops, qint64 mem);

QByteArray randomBytes(int count);

// XChaCha20-Poly1305 with a random nonce in front; `context` is bound to the text, so a body
// cannot be moved to another item.
QByteArray seal(const QByteArray &key, const QByteArray &plain, const QByteArray &context);
std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed, const QByteArray &context);

// The X25519 form of an Ed25519 public key; none when it is not a valid key.
std::optional<QByteArray> boxKeyOf(const QByteArray &signingPublicKey);
// An anonymous box for the holder of `boxPublicKey`.
QByteArray sealTo(const QByteArray &boxPublicKey, const QByteArray &plain);
std::optional<QByteArray> openSealed(const QByteArray &boxPublicKey, const QByteArray &boxSecretKey, const QByteArray &sealed);
struct BoxKeys {
    QByteArray publicKey;
    QByteArray secretKey;
};
BoxKeys newBoxKeys();

bool signatureValid(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature);

// A recovery code: 20 random bytes written as 32 letters and digits in groups of four.
QString newRecoveryCode();
// The code's bytes; none when the text is no recovery code (case, spaces and dashes are free).
std::optional<QByteArray> recoveryCodeBytes(const QString &code);
struct RecoveryKeys {
    QByteArray authKey;
    BoxKeys box;
};
RecoveryKeys recoveryKeys(const QByteArray &codeBytes);

// The six digits both devices show while pairing, from the offer's keys.
QString pairingCheckCode(const QByteArray &boxKey, const QByteArray &deviceKey);

} // namespace SyncCrypto

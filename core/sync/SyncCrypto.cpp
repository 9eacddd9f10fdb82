/*
 * Wraps libsodium for the sync code: stretching the master password, sealing with a shared key or
 * to a public key, checking signatures, and making recovery and pairing codes. A password or
 * recovery code first becomes one master key, from which separate subkeys are derived, so one
 * secret serves several uses. What seal and sealTo produce is read back by open and openSealed,
 * which answer none when the input does not fit or does not authenticate. No state is kept here
 * beyond libsodium's own, which the exported functions that call the library start through
 * ready().
 */
#include "core/sync/SyncCrypto.h"

#include "core/Errors.h"

#include <QCoreApplication>

#include <sodium.h>

namespace SyncCrypto {

namespace {

const unsigned char *bytes(const QByteArray &a)
{
    return reinterpret_cast<const unsigned char *>(a.constData());
}
// Calling data() on a mutable array detaches it from shared copies, so writing or wiping through
// this pointer touches this array alone.
unsigned char *bytes(QByteArray &a)
{
    return reinterpret_cast<unsigned char *>(a.data());
}

void ready()
{
    // sodium_init gives 1 when the library is already started, so repeated calls are cheap and
    // only a negative result is a failure.
    if (sodium_init() < 0)
        throw CoreError::failed(QCoreApplication::translate("SyncCrypto", "The cryptography library could not start."));
}

// Derives a keySize subkey; a different id or context gives an unrelated key. The context is
// exactly 8 bytes, and changing either value changes the keys derived from the same secret.
QByteArray subkey(const QByteArray &master, quint64 id, const char context[8])
{
    QByteArray out(keySize, Qt::Uninitialized);
    crypto_kdf_derive_from_key(bytes(out), size_t(out.size()), id, context, bytes(master));
    return out;
}

// Crockford's Base32: no I, L, O or U to misread.
const char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";

} // namespace

PasswordKeys passwordKeys(const QString &password, const QByteArray &salt, qint64 ops, qint64 mem)
{
    ready();
    // The salt and costs come from the service, so they are bounded before use: the salt because
    // libsodium reads a fixed length, the costs (at most 16 passes and 1 GiB) so that a reply
    // cannot tie up the device.
    if (salt.size() != crypto_pwhash_SALTBYTES || ops < qint64(crypto_pwhash_OPSLIMIT_MIN) || ops > 16
        || mem < qint64(crypto_pwhash_MEMLIMIT_MIN) || mem > (qint64(1) << 30))
        throw CoreError::failed(
            QCoreApplication::translate("SyncCrypto", "The account service sent password settings this app cannot use."));
    QByteArray utf8 = password.toUtf8();
    QByteArray master(keySize, Qt::Uninitialized);
    const int rc = crypto_pwhash(bytes(master), size_t(master.size()), utf8.constData(), size_t(utf8.size()), bytes(salt),
                                 quint64(ops), size_t(mem), crypto_pwhash_ALG_ARGON2ID13);
    // Wiped before the result is looked at, so the UTF-8 copy is also cleared when hashing fails.
    sodium_memzero(utf8.data(), size_t(utf8.size()));
    if (rc != 0)
        throw CoreError::failed(QCoreApplication::translate("SyncCrypto", "There is not enough memory to check the password."));
    PasswordKeys keys{subkey(master, 1, "VantlePW"), subkey(master, 2, "VantlePW")};
    sodium_memzero(master.data(), size_t(master.size()));
    return keys;
}

QByteArray randomBytes(int count)
{
    ready();
    QByteArray out(count, Qt::Uninitialized);
    randombytes_buf(out.data(), size_t(count));
    return out;
}

// The result is a 24-byte random nonce, then the ciphertext, then a 16-byte tag: 10 bytes of plain
// text become 50. The context is authenticated but not stored, so open needs the very same bytes.
// The key must be keySize bytes long.
QByteArray seal(const QByteArray &key, const QByteArray &plain, const QByteArray &context)
{
    ready();
    QByteArray out(int(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES) + plain.size()
                       + int(crypto_aead_xchacha20poly1305_ietf_ABYTES),
                   Qt::Uninitialized);
    randombytes_buf(out.data(), crypto_aead_xchacha20poly1305_ietf_NPUBBYTES);
    unsigned long long written = 0;
    crypto_aead_xchacha20poly1305_ietf_encrypt(bytes(out) + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES, &written, bytes(plain),
                                               size_t(plain.size()), bytes(context), size_t(context.size()), nullptr, bytes(out),
                                               bytes(key));
    return out;
}

std::optional<QByteArray> open(const QByteArray &key, const QByteArray &sealed, const QByteArray &context)
{
    ready();
    const int overhead = int(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES + crypto_aead_xchacha20poly1305_ietf_ABYTES);
    // Checked first because the subtraction below would otherwise give a negative size. A sealed
    // text of exactly the overhead is valid and opens to an empty array.
    if (key.size() != keySize || sealed.size() < overhead)
        return std::nullopt;
    QByteArray plain(sealed.size() - overhead, Qt::Uninitialized);
    unsigned long long written = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(bytes(plain), &written, nullptr,
                                                   bytes(sealed) + crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
                                                   size_t(sealed.size()) - crypto_aead_xchacha20poly1305_ietf_NPUBBYTES,
                                                   bytes(context), size_t(context.size()), bytes(sealed), bytes(key))
        != 0)
        return std::nullopt;
    plain.truncate(int(written));
    return plain;
}

// Turns an Ed25519 signing key into the matching X25519 key, so something can be sealed to a
// device known by its signing key alone. None also when the bytes are no usable curve point.
std::optional<QByteArray> boxKeyOf(const QByteArray &signingPublicKey)
{
    ready();
    if (signingPublicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return std::nullopt;
    QByteArray out(crypto_box_PUBLICKEYBYTES, Qt::Uninitialized);
    if (crypto_sign_ed25519_pk_to_curve25519(bytes(out), bytes(signingPublicKey)) != 0)
        return std::nullopt;
    return out;
}

// Uses a fresh one-time key pair for each call, so the result says nothing about who sealed it; a
// receiver needs other proof of the sender.
QByteArray sealTo(const QByteArray &boxPublicKey, const QByteArray &plain)
{
    ready();
    QByteArray out(plain.size() + int(crypto_box_SEALBYTES), Qt::Uninitialized);
    crypto_box_seal(bytes(out), bytes(plain), size_t(plain.size()), bytes(boxPublicKey));
    return out;
}

std::optional<QByteArray> openSealed(const QByteArray &boxPublicKey, const QByteArray &boxSecretKey, const QByteArray &sealed)
{
    ready();
    if (sealed.size() < int(crypto_box_SEALBYTES) || boxPublicKey.size() != crypto_box_PUBLICKEYBYTES
        || boxSecretKey.size() != crypto_box_SECRETKEYBYTES)
        return std::nullopt;
    QByteArray plain(sealed.size() - int(crypto_box_SEALBYTES), Qt::Uninitialized);
    if (crypto_box_seal_open(bytes(plain), bytes(sealed), size_t(sealed.size()), bytes(boxPublicKey), bytes(boxSecretKey)) != 0)
        return std::nullopt;
    return plain;
}

BoxKeys newBoxKeys()
{
    ready();
    BoxKeys keys{QByteArray(crypto_box_PUBLICKEYBYTES, Qt::Uninitialized),
                 QByteArray(crypto_box_SECRETKEYBYTES, Qt::Uninitialized)};
    crypto_box_keypair(bytes(keys.publicKey), bytes(keys.secretKey));
    return keys;
}

bool signatureValid(const QByteArray &publicKey, const QByteArray &message, const QByteArray &signature)
{
    ready();
    // Lengths are compared first, since the verify call reads fixed sizes whatever the arrays
    // hold.
    return publicKey.size() == crypto_sign_PUBLICKEYBYTES && signature.size() == crypto_sign_BYTES
        && crypto_sign_verify_detached(bytes(signature), bytes(message), size_t(message.size()), bytes(publicKey)) == 0;
}

// 20 random bytes are 160 bits, which make exactly 32 letters of 5 bits: eight groups of four with
// seven dashes, 39 characters. Old bits shifted out of the buffer were already used, as at most 12
// are pending.
QString newRecoveryCode()
{
    const QByteArray raw = randomBytes(20);
    QString code;
    quint32 buffer = 0;
    int bits = 0;
    for (char c : raw) {
        buffer = (buffer << 8) | quint8(c);
        bits += 8;
        while (bits >= 5) {
            bits -= 5;
            // The size counts dashes too: one goes in at length 4, making 5, and the next at
            // length 9.
            if (!code.isEmpty() && code.size() % 5 == 4)
                code += QLatin1Char('-');
            code += QLatin1Char(alphabet[(buffer >> bits) & 31]);
        }
    }
    return code;
}

std::optional<QByteArray> recoveryCodeBytes(const QString &code)
{
    QByteArray out;
    quint32 buffer = 0;
    int bits = 0;
    int letters = 0;
    for (QChar ch : code) {
        if (ch == QLatin1Char('-') || ch.isSpace())
            continue;
        char c = char(ch.toUpper().toLatin1());
        // Letters people mistake for digits read as the digits.
        if (c == 'O')
            c = '0';
        else if (c == 'I' || c == 'L')
            c = '1';
        // A character outside Latin-1 becomes 0, and strchr would match that with the alphabet's
        // terminator at index 32, so it is refused beforehand.
        const char *at = c ? strchr(alphabet, c) : nullptr;
        if (!at)
            return std::nullopt;
        buffer = (buffer << 5) | quint32(at - alphabet);
        bits += 5;
        ++letters;
        if (bits >= 8) {
            bits -= 8;
            out += char((buffer >> bits) & 0xff);
        }
    }
    // 32 letters give the 20 bytes with no bits left over; a shorter or longer code is refused.
    if (letters != 32)
        return std::nullopt;
    return out;
}

RecoveryKeys recoveryKeys(const QByteArray &codeBytes)
{
    ready();
    QByteArray master(keySize, Qt::Uninitialized);
    static const QByteArray label = QByteArrayLiteral("vantle-recovery-code");
    // The label is the message and the code bytes are the hash key. No slow password hash is
    // needed for a code with 160 random bits.
    crypto_generichash(bytes(master), size_t(master.size()), bytes(label), size_t(label.size()), bytes(codeBytes),
                       size_t(codeBytes.size()));
    RecoveryKeys keys;
    keys.authKey = subkey(master, 1, "VantleRC");
    const QByteArray seed = subkey(master, 2, "VantleRC");
    keys.box = {QByteArray(crypto_box_PUBLICKEYBYTES, Qt::Uninitialized),
                QByteArray(crypto_box_SECRETKEYBYTES, Qt::Uninitialized)};
    // The pair follows from the seed alone, so typing the same code again gives the same keys.
    crypto_box_seed_keypair(bytes(keys.box.publicKey), bytes(keys.box.secretKey), bytes(seed));
    sodium_memzero(master.data(), size_t(master.size()));
    return keys;
}

// Both sides must pass the keys in the same order to see the same code. The digest's first four
// bytes are read as a big-endian number and its last six digits kept: 1000042 shows as 000042.
QString pairingCheckCode(const QByteArray &boxKey, const QByteArray &deviceKey)
{
    ready();
    const QByteArray text = QByteArrayLiteral("vantle-pairing-check\n") + boxKey + deviceKey;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes(text), size_t(text.size()));
    const quint32 number = (quint32(digest[0]) << 24 | quint32(digest[1]) << 16 | quint32(digest[2]) << 8 | digest[3]);
    return QStringLiteral("%1").arg(number % 1000000, 6, 10, QLatin1Char('0'));
}

} // namespace SyncCrypto

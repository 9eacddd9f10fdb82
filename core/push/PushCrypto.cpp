/*
 * Seals a message to a P-256 public key and opens such a push with the device's private key. Both
 * directions run the same chain: publicKey checks the peer's point, agree makes the ECDH secret,
 * deriveKey turns it into an AES key, and gcm encrypts or decrypts the JSON. Sender and recipient
 * must feed the chain the same bytes in the same order, or the tag check fails. Failed checks
 * throw DecodeError, and no state is kept between calls.
 */
#include "core/push/PushCrypto.h"

#include "core/Errors.h"
#include "core/keys/HardwareSigner.h"
#include "core/push/PushKinds.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/rand.h>

#include <memory>

namespace {

constexpr char version = 0x01;
// These sizes fix the layout that open() slices and seal() joins, so a change to one of them
// changes the format on both sides.
constexpr int pointSize = 65, nonceSize = 12, tagSize = 16;
const QByteArray info = QByteArrayLiteral("vantle push v1");

struct PkeyFree {
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// The AES key of one push: HKDF-SHA256 over the agreed secret, bound to both public keys.
QByteArray deriveKey(const QByteArray &shared, const QByteArray &senderX963, const QByteArray &recipientX963)
{
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX *ctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
    // The context holds its own reference to the algorithm, so this one can go at once. Freeing
    // null is allowed.
    EVP_KDF_free(kdf);
    if (!ctx)
        throw DecodeError(QStringLiteral("no HKDF"));
    // The order is sender, then recipient, in both open() and seal(). Swapping them on one side
    // would give a different key. These are non-const copies because OSSL_PARAM takes writable
    // pointers.
    QByteArray context = info + senderX963 + recipientX963;
    QByteArray secret = shared;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char *>("SHA256"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, secret.data(), size_t(secret.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, context.data(), size_t(context.size())),
        OSSL_PARAM_construct_end(),
    };
    // AES-256 needs exactly 32 bytes, and HKDF fills as many as the buffer holds.
    QByteArray key(32, '\0');
    const bool ok = EVP_KDF_derive(ctx, reinterpret_cast<unsigned char *>(key.data()), size_t(key.size()), params) == 1;
    EVP_KDF_CTX_free(ctx);
    if (!ok)
        throw DecodeError(QStringLiteral("the key could not be derived"));
    return key;
}

PkeyPtr publicKey(const QByteArray &x963)
{
    // An uncompressed point is the byte 0x04 followed by X and Y of 32 bytes each: 1 + 32 + 32 =
    // 65. Checking the size first keeps at(0) within the data.
    if (x963.size() != pointSize || x963.at(0) != 0x04)
        throw DecodeError(QStringLiteral("not a P-256 point"));
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY *raw = nullptr;
    QByteArray point = x963;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char *>("prime256v1"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), size_t(point.size())),
        OSSL_PARAM_construct_end(),
    };
    const bool ok = ctx && EVP_PKEY_fromdata_init(ctx) == 1 && EVP_PKEY_fromdata(ctx, &raw, EVP_PKEY_PUBLIC_KEY, params) == 1;
    EVP_PKEY_CTX_free(ctx);
    if (!ok || !raw)
        throw DecodeError(QStringLiteral("not a P-256 point"));
    // Takes ownership before the curve check, so the key is freed when that check throws.
    PkeyPtr key(raw);
    // fromdata does not check that the point lies on the curve.
    EVP_PKEY_CTX *check = EVP_PKEY_CTX_new_from_pkey(nullptr, raw, nullptr);
    const bool valid = check && EVP_PKEY_public_check(check) == 1;
    EVP_PKEY_CTX_free(check);
    if (!valid)
        throw DecodeError(QStringLiteral("not a P-256 point"));
    return key;
}

QByteArray agree(EVP_PKEY *own, EVP_PKEY *peer)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, own, nullptr);
    size_t length = 0;
    QByteArray out;
    // The first derive call has no buffer and just reports the length needed; the second writes
    // the secret, and the truncate keeps what was really written.
    bool ok = ctx && EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_derive_set_peer(ctx, peer) == 1
        && EVP_PKEY_derive(ctx, nullptr, &length) == 1;
    if (ok) {
        out.resize(qsizetype(length));
        ok = EVP_PKEY_derive(ctx, reinterpret_cast<unsigned char *>(out.data()), &length) == 1;
        out.truncate(qsizetype(length));
    }
    EVP_PKEY_CTX_free(ctx);
    if (!ok)
        throw DecodeError(QStringLiteral("no shared secret"));
    return out;
}

// AES-256-GCM; `decrypt` checks the tag that ends `input`.
QByteArray gcm(bool encrypt, const QByteArray &key, const QByteArray &nonce, const QByteArray &input)
{
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    // Encrypting 100 bytes returns 100 of ciphertext plus the 16-byte tag, 116 in all; decrypting
    // those 116 splits them into 100 and 16 and returns 100. The input for decrypting must hold at
    // least a tag, which open() checks beforehand.
    QByteArray out(input.size() + tagSize, '\0');
    int n = 0, total = 0;
    const QByteArray body = encrypt ? input : input.left(input.size() - tagSize);
    QByteArray tag = encrypt ? QByteArray(tagSize, '\0') : input.right(tagSize);
    // No lengths are passed for the key and nonce: the cipher reads 32 bytes and its default of
    // 12, so callers must supply those sizes.
    bool ok = ctx && EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce), encrypt ? 1 : 0) == 1
        && EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n, bytes(body), int(body.size())) == 1;
    total = n;
    // The expected tag has to be set before the final call, because that call compares it. Until
    // then the decrypted bytes are unverified, and a failure throws them away.
    if (ok && !encrypt)
        ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, tagSize, tag.data()) == 1;
    ok = ok && EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + total, &n) == 1;
    total += n;
    // The tag exists only after the final call, so it is fetched here and appended to the result.
    if (ok && encrypt)
        ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, tagSize, tag.data()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        throw DecodeError(QStringLiteral("the push was not sealed to this device or was changed on the way"));
    out.truncate(total);
    return encrypt ? out + tag : out;
}

std::optional<QString> optionalText(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    // A missing field and a JSON null both read as none, while a value of another type rejects the
    // whole push.
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isString())
        throw DecodeError(QStringLiteral("the push's \"%1\" is not text").arg(QLatin1String(key)));
    return v.toString();
}

} // namespace

namespace PushCrypto {

QString Message::keyRequest()
{
    return PushKinds::keyRequest();
}

Message open(const QByteArray &sealedBase64, const SecureEnclaveSigner &key)
{
    // The strict option refuses any character outside the alphabet, so surrounding whitespace such
    // as a final newline is trimmed first.
    const auto decoded = QByteArray::fromBase64Encoding(sealedBase64.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw DecodeError(QStringLiteral("the push is not Base64"));
    const QByteArray sealed = *decoded;
    // The minimum is 1 + 65 + 12 + 16 = 94 bytes, which means an empty ciphertext. The slices
    // below then start at 1, 66 and 78 and stay within the data.
    if (sealed.size() < 1 + pointSize + nonceSize + tagSize || sealed.at(0) != version)
        throw DecodeError(QStringLiteral("the push is not a sealed push of this version"));
    const QByteArray sender = sealed.mid(1, pointSize);
    const QByteArray nonce = sealed.mid(1 + pointSize, nonceSize);
    const QByteArray cipher = sealed.mid(1 + pointSize + nonceSize);
    // The sender's point is checked here, before the device's private key is used with it.
    const PkeyPtr peer = publicKey(sender);
    const QByteArray own = key.publicKeyX963();
    const QByteArray aesKey = deriveKey(agree(key.privateKey(), peer.get()), sender, own);
    const QByteArray plain = gcm(false, aesKey, nonce, cipher);

    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(plain, &error);
    // Parse failures land here too, since they give a document that is not an object.
    if (!document.isObject())
        throw DecodeError(QStringLiteral("the push holds no message"));
    const QJsonObject o = document.object();
    const QJsonValue title = o.value(QLatin1String("title")), body = o.value(QLatin1String("body"));
    if (!title.isString() || !body.isString())
        throw DecodeError(QStringLiteral("the push's message has no title and body"));
    return Message{title.toString(),          body.toString(),         optionalText(o, "session_id"),
                   optionalText(o, "server"), optionalText(o, "kind"), optionalText(o, "request_id")};
}

QByteArray seal(const Message &message, const QByteArray &recipientX963)
{
    const PkeyPtr recipient = publicKey(recipientX963);
    // A new key pair for each call, so sealing the same message twice gives different keys and
    // different output.
    PkeyPtr ephemeral(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!ephemeral)
        throw DecodeError(QStringLiteral("no key"));
    size_t length = 0;
    QByteArray sender(pointSize, '\0');
    // The length must be exactly 65, because the receiver cuts the sender's key out at a fixed
    // size.
    if (EVP_PKEY_get_octet_string_param(ephemeral.get(), OSSL_PKEY_PARAM_PUB_KEY,
                                        reinterpret_cast<unsigned char *>(sender.data()), size_t(sender.size()), &length)
            != 1
        || length != size_t(pointSize))
        throw DecodeError(QStringLiteral("no key"));
    QJsonObject o{{QStringLiteral("title"), message.title}, {QStringLiteral("body"), message.body}};
    // Absent values are left out instead of written as null, and optionalText reads them back as
    // none.
    auto put = [&o](const char *key, const std::optional<QString> &value) {
        if (value)
            o.insert(QLatin1String(key), *value);
    };
    put("session_id", message.sessionID);
    put("server", message.server);
    put("kind", message.kind);
    put("request_id", message.requestID);
    QByteArray nonce(nonceSize, '\0');
    RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), nonceSize);
    const QByteArray aesKey = deriveKey(agree(ephemeral.get(), recipient.get()), sender, recipientX963);
    const QByteArray cipher = gcm(true, aesKey, nonce, QJsonDocument(o).toJson(QJsonDocument::Compact));
    // With title "A" and body "B" the compact JSON is 24 bytes, so the push is 94 + 24 = 118
    // bytes, or 160 characters of Base64.
    return (QByteArray(1, version) + sender + nonce + cipher).toBase64();
}

} // namespace PushCrypto

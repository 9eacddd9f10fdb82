/*
 * Seals a push message for one device key and, with the matching private key, opens it again.
 * sealPush makes a throwaway key pair, agrees a secret with the recipient's point, derives an AES
 * key from it and packs version, sender point, nonce and ciphertext into one Base64 text. openPush
 * cuts that text at the same fixed offsets and repeats the derivation from the other side, so
 * layout and derivation input must change in both together. A failed step ends in nullopt.
 */
#include "vantled/push/PushSeal.h"

#include "vantled/base/Aead.h"
#include "common/Base64.h"
#include "common/Json.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <memory>

namespace {

constexpr char version = 0x01;
constexpr size_t pointSize = 65, nonceSize = 12, tagSize = 16;
const std::string info = "vantle push v1";


const unsigned char *bytes(const std::string &s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

PkeyPtr publicKey(const std::string &x963)
{
    // An uncompressed point is 0x04 followed by two 32-byte coordinates, 65 bytes in all; other
    // forms are refused.
    if (x963.size() != pointSize || x963[0] != 0x04)
        return nullptr;
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY *raw = nullptr;
    // OSSL_PARAM wants a writable buffer, and it has to live until EVP_PKEY_fromdata has read it.
    std::string point = x963;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char *>("prime256v1"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, point.data(), point.size()),
        OSSL_PARAM_construct_end(),
    };
    const bool ok = ctx && EVP_PKEY_fromdata_init(ctx) == 1 && EVP_PKEY_fromdata(ctx, &raw, EVP_PKEY_PUBLIC_KEY, params) == 1;
    EVP_PKEY_CTX_free(ctx);
    if (!ok || !raw)
        return nullptr;
    PkeyPtr key(raw);
    // Confirms that the point lies on the curve before agreeSecret works with it.
    EVP_PKEY_CTX *check = EVP_PKEY_CTX_new_from_pkey(nullptr, raw, nullptr);
    const bool valid = check && EVP_PKEY_public_check(check) == 1;
    EVP_PKEY_CTX_free(check);
    return valid ? std::move(key) : nullptr;
}

std::optional<std::string> pointOf(EVP_PKEY *key)
{
    std::string out(pointSize, '\0');
    size_t length = 0;
    if (EVP_PKEY_get_octet_string_param(key, OSSL_PKEY_PARAM_PUB_KEY, reinterpret_cast<unsigned char *>(out.data()), out.size(),
                                        &length)
            != 1
        || length != pointSize)
        return std::nullopt;
    return out;
}


} // namespace

std::optional<std::string> sealPush(const PushMessage &message, const std::string &recipientX963)
{
    const PkeyPtr recipient = publicKey(recipientX963);
    if (!recipient)
        return std::nullopt;
    PkeyPtr ephemeral(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
    if (!ephemeral)
        return std::nullopt;
    const auto sender = pointOf(ephemeral.get());
    const auto shared = sender ? agreeSecret(ephemeral.get(), recipient.get()) : std::nullopt;
    // Both public points go into the derivation, sender first, so the key belongs to this pair;
    // openPush must join them in the same order.
    const auto key = shared ? hkdfSha256(*shared, info + *sender + recipientX963) : std::nullopt;
    if (!key)
        return std::nullopt;
    json::Value o = json::Value::object();
    o.set("title", message.title);
    o.set("body", message.body);
    // An absent field is left out of the JSON, and openPush reads it back as nullopt.
    auto put = [&o](const char *name, const std::optional<std::string> &value) {
        if (value)
            o.set(name, *value);
    };
    put("session_id", message.sessionId);
    put("server", message.server);
    put("kind", message.kind);
    put("request_id", message.requestId);
    std::string nonce(nonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), int(nonce.size())) != 1)
        return std::nullopt;
    const auto cipher = aesGcmSeal(*key, nonce, json::write(o));
    if (!cipher)
        return std::nullopt;
    return base64Encode(std::string(1, version) + *sender + nonce + *cipher);
}

std::optional<PushMessage> openPush(const std::string &sealedBase64, const std::string &privateKeyDer)
{
    const auto sealed = base64Decode(sealedBase64);
    // The shortest text that can be cut up is 1 + 65 + 12 + 16 = 94 bytes; the substr calls below
    // rely on this.
    if (!sealed || sealed->size() < 1 + pointSize + nonceSize + tagSize || (*sealed)[0] != version)
        return std::nullopt;
    // d2i_AutoPrivateKey moves the pointer it is given, hence the separate variable.
    const unsigned char *p = bytes(privateKeyDer);
    PkeyPtr own(d2i_AutoPrivateKey(nullptr, &p, long(privateKeyDer.size())));
    const std::string sender = sealed->substr(1, pointSize);
    const PkeyPtr peer = publicKey(sender);
    const auto ownPoint = own ? pointOf(own.get()) : std::nullopt;
    if (!peer || !ownPoint)
        return std::nullopt;
    const auto shared = agreeSecret(own.get(), peer.get());
    const auto key = shared ? hkdfSha256(*shared, info + sender + *ownPoint) : std::nullopt;
    const auto plain = key ? aesGcmOpen(*key, sealed->substr(1 + pointSize, nonceSize), sealed->substr(1 + pointSize + nonceSize))
                           : std::nullopt;
    const auto value = plain ? json::parse(*plain) : std::nullopt;
    if (!value || !(*value)["title"].isString() || !(*value)["body"].isString())
        return std::nullopt;
    // title and body are required, but an optional field that is missing or not a string just
    // becomes nullopt.
    auto text = [&value](const char *name) -> std::optional<std::string> {
        const json::Value &v = (*value)[name];
        return v.isString() ? std::optional(v.asString()) : std::nullopt;
    };
    return PushMessage{(*value)["title"].asString(),
                       (*value)["body"].asString(),
                       text("session_id"),
                       text("server"),
                       text("kind"),
                       text("request_id")};
}

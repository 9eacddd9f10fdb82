/*
 * Makes, stores and uses a daemon's two key pairs: X25519 to open what others sealed to it,
 * Ed25519 to sign. Keys come from `generate` or `loadOrCreate`, which also fill in the base64
 * public halves. Sealing and verifying need only the other side's public key, while opening and
 * signing use the private halves held here. A sealed text carries all that `open` needs besides
 * the private key, so `seal` and `open` must agree byte for byte on its layout and on how the
 * AES-GCM key is derived.
 */
#include "vantled/relay/RelayKeys.h"

#include "vantled/base/Aead.h"
#include "common/Base64.h"
#include "common/Files.h"
#include "common/Json.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

// First byte of each sealed text; `open` refuses a text that starts with any other.
constexpr char version = 0x01;
constexpr size_t keySize = 32, nonceSize = 12, tagSize = 16;
// Goes into the key derivation on both sides, so changing it makes texts sealed earlier impossible
// to open.
const std::string info = "vantle relay v1";


// The pointer is good only as long as `s` lives unchanged.
const unsigned char *bytes(const std::string &s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

std::string rawPublic(EVP_PKEY *key)
{
    std::string out(keySize, '\0');
    // Goes in as the room in `out` and comes back as the bytes written; anything but 32 yields an
    // empty string.
    size_t length = out.size();
    if (EVP_PKEY_get_raw_public_key(key, reinterpret_cast<unsigned char *>(out.data()), &length) != 1 || length != keySize)
        return {};
    return out;
}

std::string rawPrivate(EVP_PKEY *key)
{
    std::string out(keySize, '\0');
    size_t length = out.size();
    if (EVP_PKEY_get_raw_private_key(key, reinterpret_cast<unsigned char *>(out.data()), &length) != 1 || length != keySize)
        return {};
    return out;
}


} // namespace

struct RelayKeys::Private {
    PkeyPtr seal, sign;
};

RelayKeys::RelayKeys() : d(std::make_unique<Private>()) {}
RelayKeys::~RelayKeys() = default;

std::unique_ptr<RelayKeys> RelayKeys::generate()
{
    std::unique_ptr<RelayKeys> keys(new RelayKeys);
    keys->d->seal.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
    keys->d->sign.reset(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!keys->d->seal || !keys->d->sign)
        return nullptr;
    keys->m_sealPublic = base64Encode(rawPublic(keys->d->seal.get()));
    keys->m_signPublic = base64Encode(rawPublic(keys->d->sign.get()));
    return keys;
}

// Only the private halves are stored; the public ones are worked out again at each load. A file
// that was read but doesn't hold two 32-byte keys is an error and stays as it is, since new keys
// would no longer match those the peers know.
std::unique_ptr<RelayKeys> RelayKeys::loadOrCreate(const std::string &path, std::string *error)
{
    if (const auto text = readFile(path)) {
        const auto value = json::parse(*text);
        const auto seal = value ? base64Decode((*value)["seal_private"].asString()) : std::nullopt;
        const auto sign = value ? base64Decode((*value)["sign_private"].asString()) : std::nullopt;
        if (!seal || !sign || seal->size() != keySize || sign->size() != keySize) {
            *error = path + " does not hold relay keys";
            return nullptr;
        }
        std::unique_ptr<RelayKeys> keys(new RelayKeys);
        keys->d->seal.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_X25519, nullptr, bytes(*seal), seal->size()));
        keys->d->sign.reset(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(*sign), sign->size()));
        if (!keys->d->seal || !keys->d->sign) {
            *error = path + " does not hold relay keys";
            return nullptr;
        }
        keys->m_sealPublic = base64Encode(rawPublic(keys->d->seal.get()));
        keys->m_signPublic = base64Encode(rawPublic(keys->d->sign.get()));
        return keys;
    }
    auto keys = generate();
    if (!keys) {
        *error = "relay keys couldn't be made";
        return nullptr;
    }
    json::Value stored = json::Value::object();
    stored.set("seal_private", base64Encode(rawPrivate(keys->d->seal.get())));
    stored.set("sign_private", base64Encode(rawPrivate(keys->d->sign.get())));
    // The keys are handed out only once they are stored, or peers could learn keys that are gone
    // after a restart. Mode 0600 keeps the file to its owner.
    if (!writeFileAtomically(path, json::write(stored), 0600, error))
        return nullptr;
    return keys;
}

// Gives the base64 of a 64-byte signature, or an empty string on failure.
std::string RelayKeys::sign(const std::string &text) const
{
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    std::string out(64, '\0');
    size_t length = out.size();
    // Ed25519 hashes the text itself, so no digest is named and the text goes in with one call.
    const bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, d->sign.get()) == 1
        && EVP_DigestSign(ctx, reinterpret_cast<unsigned char *>(out.data()), &length, bytes(text), text.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok ? base64Encode(out.substr(0, length)) : std::string();
}

// False also covers keys and signatures that aren't base64 or have the wrong length.
bool RelayKeys::verify(const std::string &signKeyBase64, const std::string &signatureBase64, const std::string &text)
{
    const auto key = base64Decode(signKeyBase64);
    const auto signature = base64Decode(signatureBase64);
    if (!key || !signature || key->size() != keySize || signature->size() != 64)
        return false;
    PkeyPtr pkey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(*key), key->size()));
    EVP_MD_CTX *ctx = EVP_MD_CTX_new();
    const bool ok = pkey && ctx && EVP_DigestVerifyInit(ctx, nullptr, nullptr, nullptr, pkey.get()) == 1
        && EVP_DigestVerify(ctx, bytes(*signature), signature->size(), bytes(text), text.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

// Each call makes a fresh key pair and sends its public half along, so sealing the same text twice
// gives different results. The seal alone doesn't tell who made it; that takes a signature.
std::optional<std::string> RelayKeys::seal(const std::string &plain, const std::string &sealKeyBase64)
{
    const auto recipient = base64Decode(sealKeyBase64);
    if (!recipient || recipient->size() != keySize)
        return std::nullopt;
    PkeyPtr peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(*recipient), recipient->size()));
    PkeyPtr ephemeral(EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"));
    if (!peer || !ephemeral)
        return std::nullopt;
    const std::string sender = rawPublic(ephemeral.get());
    const auto shared = agreeSecret(ephemeral.get(), peer.get());
    // Both public keys go into the derivation, the ephemeral one first; `open` has to join them in
    // the same order.
    const auto key = shared ? hkdfSha256(*shared, info + sender + *recipient) : std::nullopt;
    std::string nonce(nonceSize, '\0');
    if (!key || RAND_bytes(reinterpret_cast<unsigned char *>(nonce.data()), int(nonce.size())) != 1)
        return std::nullopt;
    const auto cipher = aesGcmSeal(*key, nonce, plain);
    if (!cipher)
        return std::nullopt;
    // Layout: version at 0, ephemeral public key at 1, nonce at 33, ciphertext from 45.
    return base64Encode(std::string(1, version) + sender + nonce + *cipher);
}

std::optional<std::string> RelayKeys::open(const std::string &sealedBase64) const
{
    const auto sealed = base64Decode(sealedBase64);
    // At least 1 + 32 + 12 + 16 = 61 bytes, so the `substr` calls below stay within the text.
    if (!sealed || sealed->size() < 1 + keySize + nonceSize + tagSize || (*sealed)[0] != version)
        return std::nullopt;
    const std::string sender = sealed->substr(1, keySize);
    PkeyPtr peer(EVP_PKEY_new_raw_public_key(EVP_PKEY_X25519, nullptr, bytes(sender), sender.size()));
    if (!peer)
        return std::nullopt;
    const auto shared = agreeSecret(d->seal.get(), peer.get());
    // This daemon's own public key takes the place `recipient` has in `seal`.
    const auto own = base64Decode(m_sealPublic);
    const auto key = shared && own ? hkdfSha256(*shared, info + sender + *own) : std::nullopt;
    if (!key)
        return std::nullopt;
    return aesGcmOpen(*key, sealed->substr(1 + keySize, nonceSize), sealed->substr(1 + keySize + nonceSize));
}

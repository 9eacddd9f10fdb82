/*
 * Wraps OpenSSL's one-shot steps so that a failure at any point comes back as nullopt and the
 * context is freed on the way out. Sealing and opening share gcm, which differs between them in
 * where the tag comes from and when it is handled. The three parts fit together: agreeSecret gives
 * raw secret bytes, hkdfSha256 turns bytes into a 32-byte string, and that is the key length gcm
 * demands.
 */
#include "vantled/base/Aead.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>

namespace {

constexpr size_t tagSize = 16;

const unsigned char *bytes(const std::string &s)
{
    return reinterpret_cast<const unsigned char *>(s.data());
}

std::optional<std::string> gcm(bool encrypt, const std::string &key, const std::string &nonce, const std::string &input)
{
    // OpenSSL reads key and nonce through bare pointers with no lengths, so a shorter string would
    // be read past its end. Sealed input must at least hold the tag; exactly 16 bytes is an empty
    // message.
    if (key.size() != 32 || nonce.size() != 12 || (!encrypt && input.size() < tagSize))
        return std::nullopt;
    const std::string body = encrypt ? input : input.substr(0, input.size() - tagSize);
    std::string tag = encrypt ? std::string(tagSize, '\0') : input.substr(input.size() - tagSize);
    std::string out(body.size() + tagSize, '\0');
    EVP_CIPHER_CTX *ctx = EVP_CIPHER_CTX_new();
    int n = 0, total = 0;
    bool ok = ctx && EVP_CipherInit_ex(ctx, EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce), encrypt ? 1 : 0) == 1
        && EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char *>(out.data()), &n, bytes(body), int(body.size())) == 1;
    total = n;
    // When opening, the expected tag has to be set before the final step, since that step is what
    // compares it.
    if (ok && !encrypt)
        ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, int(tagSize), tag.data()) == 1;
    ok = ok && EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char *>(out.data()) + total, &n) == 1;
    total += n;
    // When sealing, the tag exists once the final step has run, so it is fetched after it.
    if (ok && encrypt)
        ok = EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, int(tagSize), tag.data()) == 1;
    EVP_CIPHER_CTX_free(ctx);
    if (!ok)
        return std::nullopt;
    // Drops the spare room: sealing 5 bytes starts with a 21-byte buffer, keeps 5 and then appends
    // the 16-byte tag.
    out.resize(size_t(total));
    return encrypt ? out + tag : out;
}

} // namespace

void PkeyFree::operator()(evp_pkey_st *key) const
{
    EVP_PKEY_free(key);
}

std::optional<std::string> agreeSecret(evp_pkey_st *own, evp_pkey_st *peer)
{
    EVP_PKEY_CTX *ctx = EVP_PKEY_CTX_new(own, nullptr);
    size_t length = 0;
    std::string out;
    // The derive call with a null buffer writes no secret; it asks how large the buffer must be.
    bool ok = ctx && EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_derive_set_peer(ctx, peer) == 1
        && EVP_PKEY_derive(ctx, nullptr, &length) == 1;
    if (ok) {
        out.resize(length);
        ok = EVP_PKEY_derive(ctx, reinterpret_cast<unsigned char *>(out.data()), &length) == 1;
        // The second call sets the length really written, which may be less than the size asked
        // for.
        out.resize(length);
    }
    EVP_PKEY_CTX_free(ctx);
    return ok ? std::optional(out) : std::nullopt;
}

std::optional<std::string> hkdfSha256(const std::string &secret, const std::string &info)
{
    EVP_KDF *kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
    EVP_KDF_CTX *ctx = kdf ? EVP_KDF_CTX_new(kdf) : nullptr;
    // The context holds its own reference to the KDF, so this one can go at once, also when the
    // context could not be made.
    EVP_KDF_free(kdf);
    if (!ctx)
        return std::nullopt;
    std::string key = secret, context = info;
    OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, const_cast<char *>("SHA256"), 0),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY, key.data(), key.size()),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, context.data(), context.size()),
        OSSL_PARAM_construct_end(),
    };
    std::string out(32, '\0');
    const bool ok = EVP_KDF_derive(ctx, reinterpret_cast<unsigned char *>(out.data()), out.size(), params) == 1;
    EVP_KDF_CTX_free(ctx);
    return ok ? std::optional(out) : std::nullopt;
}

std::optional<std::string> aesGcmSeal(const std::string &key, const std::string &nonce, const std::string &plain)
{
    return gcm(true, key, nonce, plain);
}

std::optional<std::string> aesGcmOpen(const std::string &key, const std::string &nonce, const std::string &sealed)
{
    return gcm(false, key, nonce, sealed);
}

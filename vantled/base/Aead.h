#pragma once

// The pieces sealed pushes and relay messages are made of (OpenSSL): key agreement, HKDF-SHA256
// and AES-256-GCM.

#include <memory>
#include <optional>
#include <string>

struct evp_pkey_st;

// An OpenSSL key that frees itself.
struct PkeyFree {
    void operator()(evp_pkey_st *key) const;
};
using PkeyPtr = std::unique_ptr<evp_pkey_st, PkeyFree>;

// The secret two keys of one kind agree on (ECDH, X25519); nothing when they don't.
std::optional<std::string> agreeSecret(evp_pkey_st *own, evp_pkey_st *peer);

// 32 bytes of HKDF-SHA256 from `secret` with `info` (no salt).
std::optional<std::string> hkdfSha256(const std::string &secret, const std::string &info);
// AES-256-GCM with a 32-byte key and 12-byte nonce: the ciphertext followed by its 16-byte tag;
// opening checks the tag (nothing when it does not hold).
std::optional<std::string> aesGcmSeal(const std::string &key, const std::string &nonce, const std::string &plain);
std::optional<std::string> aesGcmOpen(const std::string &key, const std::string &nonce, const std::string &sealed);

/*
 * Hashes bytes with OpenSSL's one-shot SHA-256; sha256Hex() spells the same digest as two
 * lowercase hex digits a byte, high half first, so its text is 64 characters long.
 */
#include "common/Digest.h"

#include <openssl/evp.h>

std::string sha256(std::string_view bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr);
    return std::string(reinterpret_cast<const char *>(digest), length);
}

std::string sha256Hex(std::string_view bytes)
{
    static const char hex[] = "0123456789abcdef";
    std::string out;
    for (unsigned char b : sha256(bytes)) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

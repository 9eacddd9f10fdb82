/*
 * Builds the bytes an approval answer is signed over and checks a P-256 signature against them
 * with OpenSSL. A raw public point becomes an OpenSSL key by being wrapped in a fixed header and
 * parsed. Nothing is kept between calls, and a malformed key or signature gives false, not an
 * exception.
 */
#include "vantled/chats/ApprovalSignature.h"

#include <memory>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace approval_signature {

namespace {

// The length in front keeps the field borders in the signed bytes: "ab" becomes 00 00 00 02 61 62,
// so "ab" then "c" cannot read the same as "a" then "bc".
void appendField(std::string &out, std::string_view field)
{
    const uint32_t n = uint32_t(field.size());
    out += char(n >> 24);
    out += char(n >> 16);
    out += char(n >> 8);
    out += char(n);
    out.append(field);
}

using Key = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// The key of an uncompressed point, through a SubjectPublicKeyInfo of id-ecPublicKey on prime256v1.
Key p256Key(std::string_view x963)
{
    Key none(nullptr, EVP_PKEY_free);
    if (x963.size() != 65 || x963[0] != 0x04)
        return none;
    static const unsigned char prefix[] = {0x30, 0x59, 0x30, 0x13, 0x06, 0x07, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x02, 0x01,
                                           0x06, 0x08, 0x2a, 0x86, 0x48, 0xce, 0x3d, 0x03, 0x01, 0x07, 0x03, 0x42, 0x00};
    std::string spki(reinterpret_cast<const char *>(prefix), sizeof prefix);
    spki.append(x963);
    const auto *der = reinterpret_cast<const unsigned char *>(spki.data());
    // d2i_PUBKEY moves the pointer it is given, hence the separate der. It returns null for a
    // point it cannot parse, and both callers test for that.
    return Key(d2i_PUBKEY(nullptr, &der, long(spki.size())), EVP_PKEY_free);
}

} // namespace

std::string message(std::string_view sessionId, std::string_view approvalId, std::string_view optionId,
                    std::string_view actionHash, std::string_view nonce, int64_t expiresAt)
{
    std::string out;
    appendField(out, "vantle-approval-v1");
    appendField(out, sessionId);
    appendField(out, approvalId);
    appendField(out, optionId);
    appendField(out, actionHash);
    appendField(out, nonce);
    const uint64_t e = uint64_t(expiresAt);
    for (int shift = 56; shift >= 0; shift -= 8)
        out += char((e >> shift) & 0xff);
    return out;
}

bool isP256PublicKey(std::string_view x963)
{
    return p256Key(x963) != nullptr;
}

bool verify(std::string_view publicX963, std::string_view message, std::string_view derSignature)
{
    const Key key = p256Key(publicX963);
    if (!key)
        return false;
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
        return false;
    // The result is 1 for a match, 0 for a mismatch and possibly negative for an error, so it must
    // be compared with 1; a plain truth test would take an error for a match.
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char *>(derSignature.data()), derSignature.size(),
                            reinterpret_cast<const unsigned char *>(message.data()), message.size())
        == 1;
}

} // namespace approval_signature

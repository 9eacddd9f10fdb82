#pragma once

// Signed approval answers: the message a device signs, and the check of its ECDSA P-256
// signature against the device's registered key (see "Signed approval answers" in
// docs/daemon-protocol.md).

#include <cstdint>
#include <string>
#include <string_view>

namespace approval_signature {

// The tag "vantle-approval-v1", then each field as a 4-byte big-endian length and its bytes, then
// the expiry as an 8-byte big-endian signed number.
std::string message(std::string_view sessionId, std::string_view approvalId, std::string_view optionId,
                    std::string_view actionHash, std::string_view nonce, int64_t expiresAt);
// Whether the bytes are an uncompressed X9.63 point of a P-256 public key.
bool isP256PublicKey(std::string_view x963);
// ECDSA on P-256 over the SHA-256 of `message`, the signature DER-encoded.
bool verify(std::string_view publicX963, std::string_view message, std::string_view derSignature);

} // namespace approval_signature

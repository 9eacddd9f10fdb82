#pragma once

// A push sealed to a device's push key, as the device's receiver opens it: a fresh P-256 key,
// ECDH with the device key, HKDF-SHA256 to a one-time AES-256-GCM key, and the message's JSON
// sealed with it. The Base64 of
//   0x01 | the fresh public key (65 bytes, X9.63) | nonce (12) | ciphertext | tag (16).

#include <optional>
#include <string>

struct PushMessage {
    std::string title;
    std::string body;
    std::optional<std::string> sessionId;
    std::optional<std::string> server; // the device's name for this server, else this daemon's host name
    std::optional<std::string> kind;
    std::optional<std::string> requestId;
};

// None when `recipientX963` is not a P-256 point.
std::optional<std::string> sealPush(const PushMessage &message, const std::string &recipientX963);
// The message of a push sealed to `privateKeyDer` (tests and benchmarks); none when it does not open.
std::optional<PushMessage> openPush(const std::string &sealedBase64, const std::string &privateKeyDer);

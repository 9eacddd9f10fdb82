#pragma once

// Pushes travel sealed to this device's push key: the sender makes a fresh P-256 key, agrees a
// secret with the device key (ECDH), derives a one-time AES-256-GCM key from it with HKDF-SHA256
// and seals the message's JSON. What the gateway holds and hands on is the Base64 of
//   0x01 | the sender's key (65 bytes, X9.63) | nonce (12) | ciphertext | tag (16).
// Only the device key opens it, and nothing in it was readable on the way.

#include <QByteArray>
#include <QString>

#include <optional>

class SecureEnclaveSigner;

namespace PushCrypto {

// An opened push.
struct Message {
    QString title;
    QString body;
    std::optional<QString> sessionID;
    std::optional<QString> server; // the server as the push names it: this device's id of it, or its daemon's host name
    std::optional<QString> kind;
    std::optional<QString> requestID;

    // The kind of a push about another device's key request.
    static QString keyRequest();

    bool operator==(const Message &) const = default;
};

// Opens a sealed push (its Base64 text). Throws DecodeError with why when it cannot be opened:
// not this format, not sealed to this key, changed on the way, or not a message inside.
Message open(const QByteArray &sealedBase64, const SecureEnclaveSigner &key);

// Seals a message to a device's public key (65-byte X9.63 point), as a daemon does. Throws
// DecodeError for a key that is not a P-256 point.
QByteArray seal(const Message &message, const QByteArray &recipientX963);

} // namespace PushCrypto

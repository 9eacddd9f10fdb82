#pragma once

// The signature of the looks catalogue ("looks.json" and its "looks.json.sig"): Ed25519 over the
// catalogue's exact bytes, by the key this build made; only its public half is in the app.

#include <QByteArray>
#include <QString>

#include <array>

namespace LooksSignature {
// The public half of the catalogue's signing key (made by the build).
extern const std::array<unsigned char, 32> trustedKey;

// Whether `signatureB64` (the Base64 of the signature, white space around it allowed) signs
// exactly `json` with `key`.
bool verify(const QByteArray &json, const QString &signatureB64, const std::array<unsigned char, 32> &key = trustedKey);
// The highest catalogue schema this build reads.
quint32 schema();
} // namespace LooksSignature

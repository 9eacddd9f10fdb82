#pragma once

// The looks catalogue's signature check: an Ed25519 signature, as Base64 text, over the exact
// bytes of the catalogue, made with the key whose public half this build carries; and the highest
// catalogue format this build reads.

#include <QByteArray>
#include <QString>

#include <array>

struct LooksSignature {
    // The public key, compiled in from one source file (see the top CMakeLists).
    static const std::array<unsigned char, 32> trustedKey;
};

// True when `signatureB64` (white space around it ignored) verifies over `json` with the key given
// (the trusted key when none is).
bool verifyLooks(const QByteArray &json, const QString &signatureB64);
bool verifyLooksWithKey(const QByteArray &json, const QString &signatureB64, const std::array<unsigned char, 32> &key);
// The highest catalogue schema this build accepts.
quint32 looksSchema();

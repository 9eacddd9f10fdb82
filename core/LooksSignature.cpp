/*
 * Checks a detached signature with libsodium and answers false for bad Base64, a wrong length, a
 * library that won't start and a mismatch alike, so callers can't tell these apart.
 */
#include "core/LooksSignature.h"

#include <sodium.h>

bool verifyLooksWithKey(const QByteArray &json, const QString &signatureB64, const std::array<unsigned char, 32> &key)
{
    const auto decoded = QByteArray::fromBase64Encoding(signatureB64.trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    // The length must be checked before verifying, because libsodium reads crypto_sign_BYTES bytes
    // from a bare pointer; repeated sodium_init calls are harmless.
    if (!decoded || decoded.decoded.size() != crypto_sign_BYTES || sodium_init() < 0)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>(decoded.decoded.constData()),
                                       reinterpret_cast<const unsigned char *>(json.constData()), quint64(json.size()),
                                       key.data())
        == 0;
}

bool verifyLooks(const QByteArray &json, const QString &signatureB64)
{
    return verifyLooksWithKey(json, signatureB64, LooksSignature::trustedKey);
}

quint32 looksSchema()
{
    return 1;
}

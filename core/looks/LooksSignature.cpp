#include "core/looks/LooksSignature.h"

#include <sodium.h>

namespace LooksSignature {

bool verify(const QByteArray &json, const QString &signatureB64, const std::array<unsigned char, 32> &key)
{
    if (sodium_init() < 0)
        return false;
    const auto signature = QByteArray::fromBase64Encoding(signatureB64.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || (*signature).size() != crypto_sign_BYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char *>((*signature).constData()),
                                       reinterpret_cast<const unsigned char *>(json.constData()), quint64(json.size()),
                                       key.data())
        == 0;
}

quint32 schema()
{
    return 1;
}

} // namespace LooksSignature

#pragma once

// The SSH wire encoding (RFC 4251 strings and integers) as public keys and signatures use it.

#include <QByteArray>
#include <QString>

#include <optional>

namespace ssh_wire {
class Reader {
public:
    explicit Reader(QByteArray data) : m_data(std::move(data)) {}
    std::optional<quint8> byte();
    std::optional<quint32> uint32();
    std::optional<QByteArray> string();
    bool atEnd() const { return m_pos >= m_data.size(); }

private:
    QByteArray m_data;
    qsizetype m_pos = 0;
};

void putUint32(QByteArray &out, quint32 value);
void putString(QByteArray &out, const QByteArray &value);
// An mpint from big-endian unsigned bytes.
void putMpint(QByteArray &out, QByteArray unsignedBigEndian);

// The key blob of a public line "<algorithm> <base64> [comment]": none unless the Base64 is valid
// and the blob names the same algorithm and parses to its end.
std::optional<QByteArray> publicLineBlob(const QString &publicLine);
// An SSH ECDSA signature (string algorithm, string (mpint r, mpint s)) from the DER one a signer
// makes; none when `der` is no such signature.
std::optional<QByteArray> ecdsaSignature(const QString &algorithm, const QByteArray &der);
} // namespace ssh_wire

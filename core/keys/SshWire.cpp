#include "core/keys/SshWire.h"

#include <QRegularExpression>
#include <QStringList>

namespace ssh_wire {
std::optional<quint32> Reader::uint32()
{
    if (m_data.size() - m_pos < 4)
        return std::nullopt;
    const auto *p = reinterpret_cast<const uchar *>(m_data.constData() + m_pos);
    m_pos += 4;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

std::optional<quint8> Reader::byte()
{
    if (m_pos >= m_data.size())
        return std::nullopt;
    return quint8(m_data[m_pos++]);
}

std::optional<QByteArray> Reader::string()
{
    const auto length = uint32();
    if (!length || qsizetype(*length) > m_data.size() - m_pos)
        return std::nullopt;
    QByteArray out = m_data.mid(m_pos, qsizetype(*length));
    m_pos += qsizetype(*length);
    return out;
}

void putUint32(QByteArray &out, quint32 value)
{
    out.append(char(value >> 24)).append(char(value >> 16)).append(char(value >> 8)).append(char(value));
}

void putString(QByteArray &out, const QByteArray &value)
{
    putUint32(out, quint32(value.size()));
    out.append(value);
}

void putMpint(QByteArray &out, QByteArray value)
{
    while (!value.isEmpty() && value.at(0) == 0)
        value.remove(0, 1);
    if (!value.isEmpty() && (uchar(value.at(0)) & 0x80))
        value.prepend('\0');
    putString(out, value);
}

std::optional<QByteArray> publicLineBlob(const QString &publicLine)
{
    const QStringList parts = publicLine.trimmed().split(QRegularExpression(QStringLiteral("[ \\t]+")), Qt::SkipEmptyParts);
    if (parts.size() < 2 || publicLine.contains(QLatin1Char('\n')) || publicLine.contains(QLatin1Char('\r')))
        return std::nullopt;
    const auto decoded = QByteArray::fromBase64Encoding(parts[1].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    Reader reader(decoded.decoded);
    const auto type = reader.string();
    if (!type || QString::fromLatin1(*type) != parts[0])
        return std::nullopt;
    // The rest is a sequence of strings (mpints are strings on the wire); a blob must parse to its end.
    int fields = 0;
    while (!reader.atEnd()) {
        if (!reader.string())
            return std::nullopt;
        ++fields;
    }
    if (fields == 0)
        return std::nullopt;
    return decoded.decoded;
}

namespace {
// One DER element of `tag` at `pos`: its contents; none when malformed.
std::optional<QByteArray> derElement(const QByteArray &der, qsizetype &pos, char tag)
{
    if (pos + 2 > der.size() || der[pos] != tag)
        return std::nullopt;
    qsizetype length = quint8(der[pos + 1]);
    pos += 2;
    if (length & 0x80) {
        const int bytes = int(length & 0x7f);
        if (bytes < 1 || bytes > 2 || pos + bytes > der.size())
            return std::nullopt;
        length = 0;
        for (int i = 0; i < bytes; ++i)
            length = (length << 8) | quint8(der[pos++]);
    }
    if (pos + length > der.size())
        return std::nullopt;
    const QByteArray contents = der.mid(pos, length);
    pos += length;
    return contents;
}
} // namespace

std::optional<QByteArray> ecdsaSignature(const QString &algorithm, const QByteArray &der)
{
    qsizetype pos = 0;
    const auto sequence = derElement(der, pos, 0x30);
    if (!sequence || pos != der.size())
        return std::nullopt;
    qsizetype inner = 0;
    const auto r = derElement(*sequence, inner, 0x02);
    const auto s = r ? derElement(*sequence, inner, 0x02) : std::nullopt;
    if (!s || inner != sequence->size())
        return std::nullopt;
    QByteArray numbers;
    putMpint(numbers, *r);
    putMpint(numbers, *s);
    QByteArray out;
    putString(out, algorithm.toUtf8());
    putString(out, numbers);
    return out;
}
} // namespace ssh_wire

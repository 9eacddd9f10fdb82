#include "core/daemon/TerminalOutputLine.h"

#include <array>
#include <cstdint>
#include <limits>

namespace {

constexpr uint8_t invalid = 0xff;

constexpr std::array<uint8_t, 256> decodeTable()
{
    std::array<uint8_t, 256> table {};
    for (auto &v : table)
        v = invalid;
    const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i)
        table[uint8_t(alphabet[i])] = uint8_t(i);
    return table;
}
constexpr std::array<uint8_t, 256> values = decodeTable();

bool startsWith(QByteArrayView text, qsizetype at, QByteArrayView prefix)
{
    return text.size() - at >= prefix.size() && text.sliced(at, prefix.size()) == prefix;
}

} // namespace

namespace base64 {

bool decode(QByteArrayView text, QByteArray &out)
{
    if (text.size() % 4 != 0)
        return false;
    if (text.isEmpty()) {
        out.clear();
        return true;
    }
    qsizetype padding = 0;
    if (text.back() == '=')
        padding = text[text.size() - 2] == '=' ? 2 : 1;
    const qsizetype groups = text.size() / 4;
    out.resize(groups * 3 - padding);
    const auto *from = reinterpret_cast<const uint8_t *>(text.data());
    auto *to = reinterpret_cast<uint8_t *>(out.data());
    // Every whole group but the last, four values at a time; a bad character shows in the high
    // bits of their union.
    for (qsizetype g = 0; g + 1 < groups; ++g, from += 4, to += 3) {
        const uint32_t a = values[from[0]], b = values[from[1]], c = values[from[2]], d = values[from[3]];
        if ((a | b | c | d) & 0x80)
            return false;
        const uint32_t n = a << 18 | b << 12 | c << 6 | d;
        to[0] = uint8_t(n >> 16);
        to[1] = uint8_t(n >> 8);
        to[2] = uint8_t(n);
    }
    const uint32_t a = values[from[0]], b = values[from[1]];
    const uint32_t c = padding == 2 ? 0 : values[from[2]];
    const uint32_t d = padding >= 1 ? 0 : values[from[3]];
    if ((a | b | c | d) & 0x80)
        return false;
    const uint32_t n = a << 18 | b << 12 | c << 6 | d;
    // Bits the padding leaves out must be zero, as a canonical encoder writes them.
    if ((padding == 1 && (n & 0xff)) || (padding == 2 && (n & 0xffff)))
        return false;
    to[0] = uint8_t(n >> 16);
    if (padding < 2)
        to[1] = uint8_t(n >> 8);
    if (padding < 1)
        to[2] = uint8_t(n);
    return true;
}

} // namespace base64

std::optional<TerminalOutputLine> TerminalOutputLine::read(QByteArrayView params)
{
    static constexpr QByteArrayView idKey = R"({"terminal_id":")";
    static constexpr QByteArrayView offsetKey = R"(","offset":)";
    static constexpr QByteArrayView dataKey = R"(,"data":")";
    if (!startsWith(params, 0, idKey) || !params.endsWith("\"}"))
        return std::nullopt;
    qsizetype at = idKey.size();
    const qsizetype idEnd = params.indexOf('"', at);
    if (idEnd < 0)
        return std::nullopt;
    const QByteArrayView id = params.sliced(at, idEnd - at);
    // Ids are plain ASCII: anything escaped or beyond is read the long way.
    for (const char c : id)
        if (uchar(c) < 0x20 || uchar(c) >= 0x7f || c == '\\')
            return std::nullopt;
    at = idEnd;
    if (!startsWith(params, at, offsetKey))
        return std::nullopt;
    at += offsetKey.size();
    const qsizetype digitsStart = at;
    qint64 offset = 0;
    while (at < params.size() && params[at] >= '0' && params[at] <= '9') {
        const int digit = params[at] - '0';
        if (offset > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::nullopt;
        offset = offset * 10 + digit;
        ++at;
    }
    // A number in JSON has no leading zeros.
    if (at == digitsStart || (params[digitsStart] == '0' && at - digitsStart > 1))
        return std::nullopt;
    if (!startsWith(params, at, dataKey))
        return std::nullopt;
    at += dataKey.size();
    TerminalOutputLine out;
    if (!base64::decode(params.sliced(at, params.size() - 2 - at), out.bytes))
        return std::nullopt;
    out.terminalId = QString::fromLatin1(id);
    out.offset = offset;
    return out;
}

QByteArray TerminalOutputLine::write(const QString &terminalId, qint64 offset, const QByteArray &bytes)
{
    QByteArray id;
    // The id goes in as a JSON string (an id that came the short way needs no escapes).
    for (const QChar c : terminalId) {
        const char16_t u = c.unicode();
        if (u == '"' || u == '\\') {
            id += '\\';
            id += char(u);
        } else if (u < 0x20) {
            id += "\\u00";
            id += "0123456789abcdef"[u >> 4];
            id += "0123456789abcdef"[u & 15];
        } else {
            id += QString(c).toUtf8();
        }
    }
    return R"({"terminal_id":")" + id + R"(","offset":)" + QByteArray::number(offset) + R"(,"data":")" + bytes.toBase64()
           + R"("})";
}

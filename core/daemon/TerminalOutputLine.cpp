#include "core/daemon/TerminalOutputLine.h"

#include <array>
#include <cstring>
#include <cstdint>
#include <limits>

namespace {

constexpr uint8_t invalid = 0xff;

constexpr std::array<uint8_t, 256> decodeTable()
{
    std::array<uint8_t, 256> table{};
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

namespace json_string {

bool decode(QByteArrayView body, QByteArray &out)
{
    out.clear();
    out.reserve(body.size());
    const auto hex = [&](qsizetype at, uint32_t &value) {
        if (body.size() - at < 4)
            return false;
        value = 0;
        for (qsizetype k = at; k < at + 4; ++k) {
            const char c = body[k];
            const int digit = c >= '0' && c <= '9' ? c - '0'
                : c >= 'a' && c <= 'f'             ? c - 'a' + 10
                : c >= 'A' && c <= 'F'             ? c - 'A' + 10
                                                   : -1;
            if (digit < 0)
                return false;
            value = value << 4 | uint32_t(digit);
        }
        return true;
    };
    qsizetype run = 0; // start of the bytes that go as they are
    qsizetype i = 0;
    while (i < body.size()) {
        // Eight at a time through bytes that are neither escapes nor below 0x20 nor quotes.
        constexpr uint64_t ones = 0x0101010101010101ull;
        constexpr uint64_t highs = 0x8080808080808080ull;
        while (body.size() - i >= 8) {
            uint64_t word;
            std::memcpy(&word, body.data() + i, 8);
            const uint64_t quote = word ^ (ones * '"');
            const uint64_t slash = word ^ (ones * '\\');
            if ((((word - ones * 0x20) & ~word) | ((quote - ones) & ~quote) | ((slash - ones) & ~slash)) & highs)
                break;
            i += 8;
        }
        if (i >= body.size())
            break;
        const auto c = uchar(body[i]);
        if (c >= 0x20 && c != '"' && c != '\\') {
            ++i;
            continue;
        }
        if (c != '\\')
            return false; // a control character or a quote, bare
        out.append(body.sliced(run, i - run));
        if (i + 1 >= body.size())
            return false;
        const char e = body[i + 1];
        i += 2;
        switch (e) {
        case '"':
            out += '"';
            break;
        case '\\':
            out += '\\';
            break;
        case '/':
            out += '/';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'u': {
            uint32_t u = 0;
            if (!hex(i, u))
                return false;
            i += 4;
            if (u >= 0xd800 && u <= 0xdbff) {
                uint32_t low = 0;
                if (body.size() - i < 6 || body[i] != '\\' || body[i + 1] != 'u' || !hex(i + 2, low) || low < 0xdc00
                    || low > 0xdfff)
                    return false;
                i += 6;
                u = 0x10000 + ((u - 0xd800) << 10) + (low - 0xdc00);
            } else if (u >= 0xdc00 && u <= 0xdfff) {
                return false;
            }
            if (u < 0x80) {
                out += char(u);
            } else if (u < 0x800) {
                out += char(0xc0 | u >> 6);
                out += char(0x80 | (u & 0x3f));
            } else if (u < 0x10000) {
                out += char(0xe0 | u >> 12);
                out += char(0x80 | (u >> 6 & 0x3f));
                out += char(0x80 | (u & 0x3f));
            } else {
                out += char(0xf0 | u >> 18);
                out += char(0x80 | (u >> 12 & 0x3f));
                out += char(0x80 | (u >> 6 & 0x3f));
                out += char(0x80 | (u & 0x3f));
            }
            break;
        }
        default:
            return false;
        }
        run = i;
    }
    out.append(body.sliced(run));
    return true;
}

} // namespace json_string

std::optional<TerminalOutputLine> TerminalOutputLine::read(QByteArrayView params)
{
    static constexpr QByteArrayView idKey = R"({"terminal_id":")";
    static constexpr QByteArrayView offsetKey = R"(","offset":)";
    static constexpr QByteArrayView dataKey = R"(,"data":")";
    static constexpr QByteArrayView textKey = R"(,"text":")";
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
    const bool text = startsWith(params, at, textKey);
    if (!text && !startsWith(params, at, dataKey))
        return std::nullopt;
    at += dataKey.size();
    TerminalOutputLine out;
    const QByteArrayView body = params.sliced(at, params.size() - 2 - at);
    if (!(text ? json_string::decode(body, out.bytes) : base64::decode(body, out.bytes)))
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

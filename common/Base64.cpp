/*
 * Turns bytes into Base64 text and back, three bytes to four characters, by way of a 24-bit number
 * cut into 6-bit pieces. base64Encode() is base64Append() on an empty string; base64Decode() looks
 * characters up with valueOf() and gives up at the first that doesn't fit. No state is kept
 * between calls.
 */
#include "common/Base64.h"

namespace {
const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int valueOf(char c)
{
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}
} // namespace

std::string base64Encode(std::string_view bytes)
{
    std::string out;
    base64Append(out, bytes);
    return out;
}

// Written straight into the text's storage: a terminal's output passes through here at the
// speed of the shell.
void base64Append(std::string &out, std::string_view bytes)
{
    const size_t at = out.size();
    // Rounds up to whole groups: 4 bytes take (4 + 2) / 3 * 4 = 8 characters. The write pointer is
    // taken afterwards, as resizing may move the storage.
    out.resize(at + (bytes.size() + 2) / 3 * 4);
    char *to = out.data() + at;
    const auto *from = reinterpret_cast<const unsigned char *>(bytes.data());
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned n = unsigned(from[i]) << 16 | unsigned(from[i + 1]) << 8 | unsigned(from[i + 2]);
        to[0] = alphabet[n >> 18];
        to[1] = alphabet[(n >> 12) & 63];
        to[2] = alphabet[(n >> 6) & 63];
        to[3] = alphabet[n & 63];
        to += 4;
    }
    // One byte left over gives two characters and two '=', so "M" becomes "TQ=="; two give three
    // and one. With none left, neither branch runs.
    if (i + 1 == bytes.size()) {
        const unsigned n = unsigned(from[i]) << 16;
        to[0] = alphabet[n >> 18];
        to[1] = alphabet[(n >> 12) & 63];
        to[2] = '=';
        to[3] = '=';
    } else if (i + 2 == bytes.size()) {
        const unsigned n = unsigned(from[i]) << 16 | unsigned(from[i + 1]) << 8;
        to[0] = alphabet[n >> 18];
        to[1] = alphabet[(n >> 12) & 63];
        to[2] = alphabet[(n >> 6) & 63];
        to[3] = '=';
    }
}

std::optional<std::string> base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int v[4];
        int padding = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + k];
            // Anywhere but in the last two places of the last group, '=' falls through to
            // valueOf(), whose -1 ends the decoding.
            if (c == '=' && last && k >= 2) {
                v[k] = 0;
                ++padding;
                continue;
            }
            if (padding > 0)
                return std::nullopt; // a character after padding
            v[k] = valueOf(c);
            if (v[k] < 0)
                return std::nullopt;
        }
        const unsigned n = unsigned(v[0]) << 18 | unsigned(v[1]) << 12 | unsigned(v[2]) << 6 | unsigned(v[3]);
        out += char(n >> 16);
        // Each '=' drops one byte: "TQ==" makes n 0x4D0000 and yields just 0x4D.
        if (padding < 2)
            out += char((n >> 8) & 255);
        if (padding < 1)
            out += char(n & 255);
    }
    return out;
}

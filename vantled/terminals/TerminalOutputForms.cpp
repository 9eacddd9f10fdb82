#include "vantled/terminals/TerminalOutputForms.h"

#include "common/Base64.h"
#include "common/Json.h"

#include <cstring>

namespace terminal_output {

namespace {

void head(std::string &out, std::string_view terminalId, int64_t offset)
{
    out += R"({"terminal_id":)";
    json::writeString(out, terminalId);
    out += R"(,"offset":)";
    out += std::to_string(offset);
}

} // namespace

size_t utf8Prefix(std::string_view bytes)
{
    const auto *s = reinterpret_cast<const unsigned char *>(bytes.data());
    const size_t n = bytes.size();
    size_t i = 0;
    while (i < n) {
        // Runs of ASCII, eight at a time where they are.
        while (i + 8 <= n) {
            uint64_t word;
            std::memcpy(&word, s + i, 8);
            if (word & 0x8080808080808080ull)
                break;
            i += 8;
        }
        if (i >= n)
            break;
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t length;
        unsigned char low = 0x80, high = 0xbf; // the second byte's range
        if (c >= 0xc2 && c <= 0xdf) {
            length = 2;
        } else if (c >= 0xe0 && c <= 0xef) {
            length = 3;
            if (c == 0xe0)
                low = 0xa0; // no overlong forms
            else if (c == 0xed)
                high = 0x9f; // no surrogates
        } else if (c >= 0xf0 && c <= 0xf4) {
            length = 4;
            if (c == 0xf0)
                low = 0x90;
            else if (c == 0xf4)
                high = 0x8f; // nothing past U+10FFFF
        } else {
            return i;
        }
        if (i + length > n)
            return i;
        if (s[i + 1] < low || s[i + 1] > high)
            return i;
        for (size_t k = 2; k < length; ++k)
            if (s[i + k] < 0x80 || s[i + k] > 0xbf)
                return i;
        i += length;
    }
    return n;
}

std::string dataParams(std::string_view terminalId, int64_t offset, std::string_view bytes)
{
    std::string params;
    params.reserve(bytes.size() / 3 * 4 + 96);
    head(params, terminalId, offset);
    params += R"(,"data":")";
    base64Append(params, bytes);
    params += R"("})";
    return params;
}

std::vector<std::string> textParams(std::string_view terminalId, int64_t offset, std::string_view bytes)
{
    const size_t whole = utf8Prefix(bytes);
    const std::string_view text = bytes.substr(0, whole);
    if (text.empty())
        return {dataParams(terminalId, offset, bytes)};
    std::string params;
    params.reserve(text.size() + text.size() / 8 + 96);
    head(params, terminalId, offset);
    params += R"(,"text":)";
    const size_t start = params.size();
    json::writeString(params, text);
    // Output of mostly control characters (a full screen's redraw, say) is longer as text.
    if (params.size() - start - 2 > (text.size() + 2) / 3 * 4)
        return {dataParams(terminalId, offset, bytes)};
    params += '}';
    std::vector<std::string> out;
    out.push_back(std::move(params));
    if (whole < bytes.size())
        out.push_back(dataParams(terminalId, offset + int64_t(whole), bytes.substr(whole)));
    return out;
}

} // namespace terminal_output

#include "agents/DeviceCodeReader.h"

#include <regex>

namespace {

constexpr size_t deviceTextLimit = 64 * 1024;

enum EscapeState { plainText = 0, afterEscape, inCsi, inOsc, oscAfterEscape };

} // namespace

void DeviceCodeReader::feed(std::string_view bytes)
{
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        switch (m_escape) {
        case afterEscape:
            m_escape = c == '[' ? inCsi : c == ']' ? inOsc : plainText;
            continue;
        case inCsi:
            if (u >= 0x40 && u <= 0x7e)
                m_escape = plainText;
            continue;
        case inOsc:
            if (u == 0x07)
                m_escape = plainText;
            else if (u == 0x1b)
                m_escape = oscAfterEscape;
            continue;
        case oscAfterEscape:
            m_escape = c == '\\' ? plainText : inOsc;
            continue;
        default:
            break;
        }
        if (u == 0x1b)
            m_escape = afterEscape;
        else if (c == '\n' || c == '\t' || u >= 0x20)
            m_text += c;
        else if (c == '\r')
            m_text += '\n';
    }
    if (m_text.size() > deviceTextLimit)
        m_text.erase(0, m_text.size() - deviceTextLimit);
    scan();
}

void DeviceCodeReader::scan()
{
    // An address: http or https, up to white space (which must have come).
    static const std::regex address(R"((https?://[^\s"'<>`]+)\s)");
    // A code: groups of capitals and digits joined by hyphens ("ABCD-1234"), or the word after
    // "code" and a colon.
    static const std::regex grouped(R"((?:^|[\s:"'(])([A-Z0-9]{3,10}(?:-[A-Z0-9]{3,10}){1,3})[\s.,;:!"')])");
    static const std::regex named(R"([Cc]ode\s*:\s*([A-Za-z0-9][A-Za-z0-9-]{3,23})\s)");
    static const std::regex expiry(R"([Ee]xpire[sd]?\s+in\s+(\d{1,5})\s*(sec|min|hour))");

    std::smatch found;
    std::string rest = m_text;
    if (!m_url && std::regex_search(m_text, found, address)) {
        std::string url = found[1].str();
        while (!url.empty() && std::string_view(".,;:!?)]'\"").find(url.back()) != std::string_view::npos)
            url.pop_back();
        m_url = url;
    }
    if (m_url) {
        // The address may hold something that looks like a code: look beside it only.
        std::string apart;
        size_t from = 0;
        for (size_t at; (at = rest.find(*m_url, from)) != std::string::npos; from = at + m_url->size())
            apart.append(rest, from, at - from).append(" ");
        apart.append(rest, from, std::string::npos);
        rest = std::move(apart);
    }
    if (!m_code) {
        if (std::regex_search(rest, found, grouped) || std::regex_search(rest, found, named))
            m_code = found[1].str();
    }
    if (!m_expiresIn && std::regex_search(m_text, found, expiry)) {
        const int64_t n = std::stoll(found[1].str());
        const std::string unit = found[2].str();
        m_expiresIn = unit == "sec" ? n : unit == "min" ? n * 60 : n * 3600;
    }
}

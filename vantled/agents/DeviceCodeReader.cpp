/*
 * Turns raw terminal output, arriving in pieces of any size, into plain text and picks a web
 * address, a one-time code and a lifetime from it. feed() drops escape sequences with a small
 * state machine whose state outlives the call, appends the rest to m_text, trims that to its
 * newest part and calls scan(). scan() goes through the whole text again, but only for values not
 * found yet, so the first match of each is kept. The address is sought before the code, since it
 * is blanked out of the text searched for codes.
 */
#include "vantled/agents/DeviceCodeReader.h"

#include <algorithm>

namespace {

constexpr size_t deviceTextLimit = 64 * 1024;

// Held in the plain int m_escape, which starts at 0, so plainText must stay 0.
enum EscapeState { plainText = 0, afterEscape, inCsi, inOsc, oscAfterEscape };

bool deviceSpace(char c)
{
    // A carriage return needs no test, as feed() has already turned it into a line feed.
    return c == ' ' || c == '\n' || c == '\t';
}

bool deviceCapitalOrDigit(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool deviceWordChar(char c)
{
    return deviceCapitalOrDigit(c) || (c >= 'a' && c <= 'z') || c == '-';
}

// An http or https address up to the white space after it (which must have come), without the
// punctuation that closes a sentence.
std::optional<std::string> deviceAddressIn(const std::string &text)
{
    for (size_t at = text.find("http"); at != std::string::npos; at = text.find("http", at + 1)) {
        // Words such as "httpd" also begin with "http"; they leave scheme at 0 and the search goes
        // on one character later.
        const size_t scheme = text.compare(at, 8, "https://") == 0 ? 8 : text.compare(at, 7, "http://") == 0 ? 7 : 0;
        if (!scheme)
            continue;
        size_t end = at + scheme;
        while (end < text.size() && !deviceSpace(text[end])
               && std::string_view("\"'<>`").find(text[end]) == std::string_view::npos)
            ++end;
        // An address that reaches the end of the text may still be growing, so nothing is returned
        // until a later feed() brings what follows it.
        if (end == text.size() || !deviceSpace(text[end]))
            return std::nullopt;
        std::string url = text.substr(at, end - at);
        // Closing marks such as ")." come off one at a time from the back. If only the scheme is
        // left, it does not count as an address.
        while (!url.empty() && std::string_view(".,;:!?)]'\"").find(url.back()) != std::string_view::npos)
            url.pop_back();
        if (url.size() > scheme)
            return url;
    }
    return std::nullopt;
}

// Groups of capitals and digits joined by hyphens ("ABCD-1234"): two to four groups of 3 to 10,
// standing apart from the words around them.
std::optional<std::string> groupedCodeIn(const std::string &text)
{
    size_t at = 0;
    while (at < text.size()) {
        if (!deviceWordChar(text[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && deviceWordChar(text[end]))
            ++end;
        // The start of the text counts as a boundary but its end does not, since a code at the
        // very end may be only half printed.
        const bool apartBefore = at == 0 || std::string_view(" \n\t:\"'(").find(text[at - 1]) != std::string_view::npos;
        const bool apartAfter = end < text.size() && std::string_view(" \n\t.,;:!\"')").find(text[end]) != std::string_view::npos;
        if (apartBefore && apartAfter) {
            const std::string word = text.substr(at, end - at);
            int groups = 0;
            bool fits = true;
            size_t from = 0;
            // For "ABCD-1234" (size 9) the groups are 0 to 4 and 5 to 9, then from is 10 and the
            // loop ends with two groups. In "ABCD-" from reaches 5, still within the size, so the
            // empty group after the hyphen is measured and rejects the word.
            while (fits && from <= word.size()) {
                const size_t dash = std::min(word.find('-', from), word.size());
                const size_t length = dash - from;
                fits = length >= 3 && length <= 10
                    && std::all_of(word.begin() + long(from), word.begin() + long(dash), deviceCapitalOrDigit);
                ++groups;
                from = dash + 1;
            }
            if (fits && groups >= 2 && groups <= 4)
                return word;
        }
        at = end;
    }
    return std::nullopt;
}

// The word after "code" and a colon: 4 to 24 letters, digits and hyphens, ended by white space.
std::optional<std::string> namedCodeIn(const std::string &text)
{
    // Looking for "ode" and then testing the letter before it finds both "code" and "Code" in one
    // pass.
    for (size_t at = text.find("ode"); at != std::string::npos; at = text.find("ode", at + 1)) {
        if (at == 0 || (text[at - 1] != 'c' && text[at - 1] != 'C'))
            continue;
        size_t i = at + 3;
        while (i < text.size() && text[i] == ' ')
            ++i;
        if (i >= text.size() || text[i] != ':')
            continue;
        ++i;
        // Line feeds are skipped here too, so the code may stand on a line below its label; before
        // the colon only spaces are allowed.
        while (i < text.size() && deviceSpace(text[i]))
            ++i;
        size_t end = i;
        while (end < text.size() && deviceWordChar(text[end]))
            ++end;
        const size_t length = end - i;
        // Small letters pass here, unlike in groupedCodeIn(), because the label vouches for the
        // word: "code: wxyz-12" and a line feed give "wxyz-12".
        if (length >= 4 && length <= 24 && text[i] != '-' && end < text.size() && deviceSpace(text[end]))
            return text.substr(i, length);
    }
    return std::nullopt;
}

// "expires in N seconds", "minutes" or "hours" (also "expire in" and "expired in"), in seconds.
std::optional<int64_t> expiryIn(const std::string &text)
{
    for (size_t at = text.find("xpire"); at != std::string::npos; at = text.find("xpire", at + 1)) {
        if (at == 0 || (text[at - 1] != 'e' && text[at - 1] != 'E'))
            continue;
        size_t i = at + 5;
        if (i < text.size() && (text[i] == 's' || text[i] == 'd'))
            ++i;
        if (i >= text.size() || !deviceSpace(text[i]))
            continue;
        while (i < text.size() && deviceSpace(text[i]))
            ++i;
        // i is at most text.size() here, which compare() needs: it throws for a start beyond the
        // end.
        if (text.compare(i, 2, "in") != 0)
            continue;
        i += 2;
        if (i >= text.size() || !deviceSpace(text[i]))
            continue;
        while (i < text.size() && deviceSpace(text[i]))
            ++i;
        int64_t n = 0;
        size_t digits = 0;
        // Five digits at most keep the result small: 99999 hours are 359996400 seconds. A sixth
        // digit makes the check below reject the number instead of cutting it short.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 5) {
            n = n * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (!digits || (i < text.size() && text[i] >= '0' && text[i] <= '9'))
            continue;
        while (i < text.size() && text[i] == ' ')
            ++i;
        // Only the start of the unit is compared, so "15 min" and "15 minutes" both give 900. A
        // unit not fully printed matches nothing and is tried again at the next feed().
        if (text.compare(i, 3, "sec") == 0)
            return n;
        if (text.compare(i, 3, "min") == 0)
            return n * 60;
        if (text.compare(i, 4, "hour") == 0)
            return n * 3600;
    }
    return std::nullopt;
}

} // namespace

void DeviceCodeReader::feed(std::string_view bytes)
{
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        // Each `continue` in this switch goes to the next byte, so bytes of a sequence never reach
        // the plain-text handling below; only plainText leaves by `break`.
        switch (m_escape) {
        case afterEscape:
            m_escape = c == '[' ? inCsi : c == ']' ? inOsc : plainText;
            continue;
        case inCsi:
            // A byte in this range ends the sequence; the parameters before it are dropped. A move
            // by any distance adds one character, so "ESC[5C" gives a single space.
            if (u >= 0x40 && u <= 0x7e) {
                m_escape = plainText;
                // Programs that draw their screen move the cursor instead of printing the white
                // space between words: a move along the line reads as a space, one to another
                // line as a line feed, so words, addresses and codes stay apart.
                if (c == 'C' || c == 'G')
                    m_text += ' ';
                else if (c == 'B' || c == 'E' || c == 'H' || c == 'f' || c == 'd')
                    m_text += '\n';
            }
            continue;
        case inOsc:
            // The string ends with BEL or with ESC and a backslash; after an ESC, any other byte
            // leads back into the string.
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
        // Comparing the unsigned value keeps the bytes of UTF-8 letters, which would be negative
        // in a signed char.
        if (u == 0x1b)
            m_escape = afterEscape;
        else if (c == '\n' || c == '\t' || u >= 0x20)
            m_text += c;
        else if (c == '\r')
            m_text += '\n';
    }
    // Values already found live in their own members and survive this trimming.
    if (m_text.size() > deviceTextLimit)
        m_text.erase(0, m_text.size() - deviceTextLimit);
    scan();
}

void DeviceCodeReader::scan()
{
    if (!m_url)
        m_url = deviceAddressIn(m_text);
    if (!m_code) {
        // The address may hold something that looks like a code: look beside it only.
        std::string rest = m_text;
        // Every copy of the address becomes as many spaces, which keeps the words on either side
        // apart.
        if (m_url)
            for (size_t at = 0; (at = rest.find(*m_url, at)) != std::string::npos;)
                rest.replace(at, m_url->size(), std::string(m_url->size(), ' '));
        m_code = groupedCodeIn(rest);
        if (!m_code)
            m_code = namedCodeIn(rest);
    }
    // The lifetime may be printed after the rest, so complete() can be true while this is still
    // empty.
    if (!m_expiresIn)
        m_expiresIn = expiryIn(m_text);
}

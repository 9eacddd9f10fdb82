#pragma once

// Reads a device-code sign-in from what a sign-in program prints in its terminal: the web address
// to open, the one-time code to enter there and, when the program says it, how long the code
// lasts. Terminal escapes are dropped first (a cursor move standing for the white space it skips); an address or code counts only once something has
// been printed after it, so a piece cut in the middle is never taken.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

class DeviceCodeReader {
public:
    void feed(std::string_view bytes);

    bool complete() const { return m_url && m_code; }
    const std::optional<std::string> &url() const { return m_url; }
    const std::optional<std::string> &code() const { return m_code; }
    // Seconds, when the program said when the code expires.
    const std::optional<int64_t> &expiresIn() const { return m_expiresIn; }
    // The printed text, escapes dropped (the newest 64 KiB).
    const std::string &text() const { return m_text; }

private:
    void scan();

    std::string m_text;
    int m_escape = 0; // where in an escape sequence the last piece ended
    std::optional<std::string> m_url, m_code;
    std::optional<int64_t> m_expiresIn;
};

#pragma once

// Counts failed attempts (sign-ins, recoveries, pairing offers) per key, an account's email or a
// peer's address, over a sliding window; a key with too many is refused until old ones age out.

#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>

namespace svc {

class RateLimiter {
public:
    RateLimiter(int limit, int64_t windowMillis) : m_limit(limit), m_window(windowMillis) {}

    // None when the key may try now, else the seconds until it may.
    int64_t waitSeconds(const std::string &key, int64_t now);
    void note(const std::string &key, int64_t now);
    // Forgets the key's attempts (after a success).
    void clear(const std::string &key) { m_attempts.erase(key); }

private:
    void prune(std::deque<int64_t> &times, int64_t now) const;
    int m_limit;
    int64_t m_window;
    std::unordered_map<std::string, std::deque<int64_t>> m_attempts;
    int64_t m_lastSweep = 0;
};

} // namespace svc

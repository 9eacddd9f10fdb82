#pragma once

// Counts attempts (failed sign-ins, recoveries, pairing offers, relay deposits) per key, an
// account's email, a peer's address or a signing key, over a sliding window; a key with too many
// is refused until old ones age out. An attempt may weigh more than one (the bytes of a deposit
// against a budget of bytes).

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <utility>

namespace svc {

class RateLimiter {
public:
    RateLimiter(int64_t limit, int64_t windowMillis) : m_limit(limit), m_window(windowMillis) {}

    // None when the key may make an attempt of `weight` now, else the seconds until it may. An
    // attempt heavier than the whole limit is never refused on its weight alone.
    int64_t waitSeconds(const std::string &key, int64_t now, int64_t weight = 1);
    void note(const std::string &key, int64_t now, int64_t weight = 1);
    // Forgets the key's attempts (after a success).
    void clear(const std::string &key) { m_attempts.erase(key); }
    // What the key's attempts in the window weigh together.
    int64_t weight(const std::string &key, int64_t now);

    // The attempts one key keeps apart; past them a new attempt joins the newest, so that a key
    // under attack holds bounded memory (its lock then lasts from that newest time).
    static constexpr size_t mostKept = 256;

private:
    struct Attempts {
        std::deque<std::pair<int64_t, int64_t>> times; // (time, weight), oldest first
        int64_t total = 0;
    };
    void prune(Attempts &attempts, int64_t now) const;
    int64_t m_limit;
    int64_t m_window;
    std::unordered_map<std::string, Attempts> m_attempts;
    int64_t m_lastSweep = 0;
};

} // namespace svc

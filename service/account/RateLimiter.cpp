/*
 * Keeps a queue of timed weights per key, with a running total that must equal their sum. Each
 * method prunes aged entries before it trusts that total. Asking for the wait records nothing; the
 * caller notes the attempt separately.
 */
#include "service/account/RateLimiter.h"

#include <algorithm>

namespace svc {

void RateLimiter::prune(Attempts &attempts, int64_t now) const
{
    while (!attempts.times.empty() && attempts.times.front().first <= now - m_window) {
        attempts.total -= attempts.times.front().second;
        attempts.times.pop_front();
    }
}

int64_t RateLimiter::waitSeconds(const std::string &key, int64_t now, int64_t weight)
{
    auto found = m_attempts.find(key);
    if (found == m_attempts.end())
        return 0;
    Attempts &attempts = found->second;
    prune(attempts, now);
    // Without this cap an attempt above the limit could never pass; with it, it waits until the
    // key's window is empty.
    weight = std::min(weight, m_limit);
    if (attempts.total + weight <= m_limit)
        return 0;
    // The time at which enough of the oldest attempts have aged out.
    int64_t left = attempts.total;
    int64_t until = now;
    for (const auto &[at, w] : attempts.times) {
        left -= w;
        until = at + m_window;
        if (left + weight <= m_limit)
            break;
    }
    // Rounded up, and at least 1 because 0 means allowed. With limit 3, window 60000 and attempts
    // at 1000, 2000 and 3000, asking at 4000 gives until 61000, so 57 seconds.
    return std::max<int64_t>((until - now + 999) / 1000, 1);
}

void RateLimiter::note(const std::string &key, int64_t now, int64_t weight)
{
    // Keys whose attempts all aged out go, now and then, so the table cannot grow without end.
    if (now - m_lastSweep > m_window) {
        m_lastSweep = now;
        for (auto it = m_attempts.begin(); it != m_attempts.end();) {
            prune(it->second, now);
            it = it->second.times.empty() ? m_attempts.erase(it) : std::next(it);
        }
    }
    Attempts &attempts = m_attempts[key];
    prune(attempts, now);
    if (attempts.times.size() >= mostKept) {
        attempts.times.back() = {now, attempts.times.back().second + weight};
        attempts.total += weight;
        return;
    }
    attempts.times.emplace_back(now, weight);
    attempts.total += weight;
}

int64_t RateLimiter::weight(const std::string &key, int64_t now)
{
    auto found = m_attempts.find(key);
    if (found == m_attempts.end())
        return 0;
    prune(found->second, now);
    return found->second.total;
}

} // namespace svc

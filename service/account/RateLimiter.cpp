#include "account/RateLimiter.h"

namespace svc {

void RateLimiter::prune(std::deque<int64_t> &times, int64_t now) const
{
    while (!times.empty() && times.front() <= now - m_window)
        times.pop_front();
}

int64_t RateLimiter::waitSeconds(const std::string &key, int64_t now)
{
    auto found = m_attempts.find(key);
    if (found == m_attempts.end())
        return 0;
    prune(found->second, now);
    if (int(found->second.size()) < m_limit)
        return 0;
    const int64_t until = found->second.front() + m_window;
    return (until - now + 999) / 1000;
}

void RateLimiter::note(const std::string &key, int64_t now)
{
    // Keys whose attempts all aged out go, now and then, so the table cannot grow without end.
    if (now - m_lastSweep > m_window) {
        m_lastSweep = now;
        for (auto it = m_attempts.begin(); it != m_attempts.end();) {
            prune(it->second, now);
            it = it->second.empty() ? m_attempts.erase(it) : std::next(it);
        }
    }
    m_attempts[key].push_back(now);
}

} // namespace svc

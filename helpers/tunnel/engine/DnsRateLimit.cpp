/*
 * Token buckets without a timer: each query first credits its bucket for the time since the last
 * one, then takes a token.
 */
#include "helpers/tunnel/engine/DnsRateLimit.h"

#include <algorithm>

bool DnsRateLimit::take(Bucket &bucket, Duration now)
{
    // At 250 a second, an empty bucket holds 25 tokens after 100 ms; the cap keeps a long silence
    // from saving up more than one burst.
    bucket.tokens = std::min(m_burst, bucket.tokens + toSeconds(now - bucket.at) * m_perSecond);
    bucket.at = now;
    if (bucket.tokens < 1)
        return false;
    bucket.tokens -= 1;
    return true;
}

bool DnsRateLimit::admit(const QByteArray &source)
{
    const Duration now = Clock::current().uptime();
    auto found = m_buckets.find(source);
    if (found == m_buckets.end()) {
        if (m_buckets.size() >= kMaxSources) {
            // Forget the sources that have been quiet long enough to fill their bucket again.
            for (auto it = m_buckets.begin(); it != m_buckets.end();)
                it = it->tokens + toSeconds(now - it->at) * m_perSecond >= m_burst ? m_buckets.erase(it) : std::next(it);
        }
        // Still full after the sweep, so this source gets no bucket of its own.
        if (m_buckets.size() >= kMaxSources) {
            if (!m_othersStarted) {
                m_others = {m_burst, now};
                m_othersStarted = true;
            }
            return take(m_others, now);
        }
        found = m_buckets.insert(source, Bucket{m_burst, now});
    }
    return take(*found, now);
}

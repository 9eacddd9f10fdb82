/*
 * Keeps, per base domain, the earliest instant its next navigation may start, and turns an address
 * and an instant into a wait.
 */
#include "browser/NavigationPacing.h"

#include "browser/SiteNames.h"

std::optional<Duration> NavigationPacing::delay(const QUrl &url, Duration now)
{
    const auto site = browser::baseDomain(url);
    if (!site)
        return Duration::zero();
    const auto next = m_next.constFind(*site);
    const Duration slot = next != m_next.cend() && *next >= now ? *next : now;
    const Duration wait = slot - now;
    // Five asks at the same instant get 0, 3, 6 and 9 seconds, then none, as the fifth would wait
    // 12.
    if (wait > longestWait)
        return std::nullopt;
    m_next.insert(*site, slot + spacing);
    return wait;
}

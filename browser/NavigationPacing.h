#pragma once

// Keeps an agent from moving through one site faster than a person would: one navigation per
// site (base domain) every 3 seconds, waits of up to 10 seconds handed out, longer ones refused.
// Each granted wait reserves its slot at once, so quick asks queue one behind the other.

#include "core/Clock.h"

#include <QHash>
#include <QString>
#include <QUrl>

#include <optional>

class NavigationPacing {
public:
    static constexpr Duration spacing = std::chrono::seconds(3);
    static constexpr Duration longestWait = std::chrono::seconds(10);

    // The wait before loading `url`, read at the monotonic instant `now`: zero for an address
    // without a host; none when the wait would exceed the longest (nothing is reserved then).
    std::optional<Duration> delay(const QUrl &url, Duration now);

private:
    QHash<QString, Duration> m_next;
};

/*
 * Works out retry pauses from counts the caller keeps, and follows relay links to find a loop.
 */
#include "connection/ConnectionRules.h"

#include <QSet>

#include <algorithm>
#include <array>

namespace ConnectionRules {

Duration otherFailureDelay(int attempts)
{
    static constexpr std::array<double, 4> delays{5, 15, 60, 120};
    // Clamping keeps the index inside the table: 0 or less gives 5 s, 2 gives 60 s, 3 and more
    // give 120 s.
    return seconds(delays[size_t(std::clamp(attempts, 0, int(delays.size()) - 1))]);
}

Duration refusedLoginPause(bool refusingNetwork, int refusalsInARow)
{
    if (!refusingNetwork)
        return seconds(6);
    // Counts below 1 are treated as the first refusal. Three in a row give 20 * 4 = 80 s; five
    // give 320, cut to 300.
    const int n = std::max(refusalsInARow, 1);
    // 20, 40, 80, 160, then 300 s; the exponent is capped before it can overflow.
    const double pause = 20.0 * double(1LL << std::min(n - 1, 16));
    return seconds(std::min(pause, 300.0));
}

Duration unlockRetryDelay(int lockedTries)
{
    return seconds(lockedTries == 0 ? 5 : 60);
}

QList<QUuid> relayLoop(const QUuid &start, const std::function<std::optional<QUuid>(const QUuid &)> &relayOf)
{
    QList<QUuid> chain{start};
    QSet<QUuid> seen{start};
    QUuid current = start;
    while (true) {
        const auto via = relayOf(current);
        if (!via || via->isNull() || *via == current)
            return {};
        // Appended before the test, so A to B to C to B returns A, B, C, B.
        chain.append(*via);
        if (seen.contains(*via))
            return chain;
        seen.insert(*via);
        current = *via;
    }
}

} // namespace ConnectionRules

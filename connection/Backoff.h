#pragma once

#include "core/Clock.h"

#include <array>

// The reconnect counter of a connection: a server that keeps failing is tried after 2, 4, 8, 15
// and 30 seconds, then every 60 seconds.
struct Backoff {
    static constexpr std::array<double, 5> steps{2, 4, 8, 15, 30};
    static constexpr double longest = 60;

    int attempts = 0;

    // The delay at the current count, then one more attempt.
    Duration next()
    {
        const double s = attempts >= 0 && attempts < int(steps.size()) ? steps[size_t(attempts)] : longest;
        ++attempts;
        return seconds(s);
    }
    void reset() { attempts = 0; }

    bool operator==(const Backoff &) const = default;
};

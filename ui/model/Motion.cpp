#include "ui/model/Motion.h"

#include <cmath>
#include <numbers>

namespace Motion {

double pulsePhase(double seconds)
{
    const double t = std::fmod(seconds, pulsePeriod);
    return (1 - std::cos(2 * std::numbers::pi * t / pulsePeriod)) / 2;
}

double pulseOpacity(double phase)
{
    return 0.35 + 0.65 * phase;
}

double pulseScale(double phase, bool reduceMotion)
{
    return reduceMotion ? 1.0 : 0.9 + 0.1 * phase;
}

} // namespace Motion

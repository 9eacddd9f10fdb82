/*
 * Computes pulse values from time and converts springs to per-step terms, without keeping state.
 */
#include "ui/model/Motion.h"

#include <algorithm>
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

QuickSpring quickSpring(double response, double dampingFraction)
{
    const double omega = 2 * std::numbers::pi / response;
    // For response 0.5 and damping fraction 0.85, omega is about 12.57, giving a spring of about
    // 2.53 and damping of about 0.34.
    return {omega * omega * quickSpringStep, std::min(1.0, 2 * dampingFraction * omega * quickSpringStep)};
}

} // namespace Motion

#pragma once

// How the shared controls move: the spring of disclosures, the fade of a capsule's hover fill, the
// breathing of a pulsing icon, and springs in the terms of Qt Quick's spring animation.

namespace Motion {
// Disclosures open and close with a spring of this response (seconds) and damping fraction.
inline constexpr double disclosureResponse = 0.5;
inline constexpr double disclosureDamping = 0.85;
// A capsule's hover fill fades in and out over this long, easing out.
inline constexpr double capsuleHoverFade = 0.12;

// A pulsing icon breathes once every this many seconds, redrawn at most this often.
inline constexpr double pulsePeriod = 1.4;
inline constexpr double pulseFrameInterval = 1.0 / 30;

// The breathing phase at a time (seconds since a fixed date): 0 → 1 → 0 once per period, smoothly.
double pulsePhase(double seconds);
// The icon's opacity and scale at a phase; scale stays 1 with reduced motion.
double pulseOpacity(double phase);
double pulseScale(double phase, bool reduceMotion);

// A spring given by its response (the period of its undamped swing, seconds) and damping fraction
// (1: the quickest without overshoot), in the terms of Qt Quick's SpringAnimation, which takes one
// step every 16 ms with a mass of 1: `spring` is the stiffness, `damping` the damping, both per
// step (the damping at most 1).
struct QuickSpring {
    double spring = 0;
    double damping = 0;
};
inline constexpr double quickSpringStep = 0.016;
QuickSpring quickSpring(double response, double dampingFraction);
} // namespace Motion

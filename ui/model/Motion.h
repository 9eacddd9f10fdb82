#pragma once

// How the shared controls move: the spring of disclosures, the fade of a capsule's hover fill and
// the breathing of a pulsing icon.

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
} // namespace Motion

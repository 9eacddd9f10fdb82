// Keeping windows inside the usable area of their screen, the breathing of a pulsing icon, and
// springs in Qt Quick's terms.

#include "ui/model/Motion.h"
#include "ui/model/WindowFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST(WindowFit, ABigWindowShrinksAndKeepsItsLeftAndTopEdgesInTheArea)
{
    // The usable area 1440×875 below a 25-point bar; a 1600×1200 window with its top-left at
    // (100, -100), partly above the screen.
    const QRectF area(0, 25, 1440, 875);
    EXPECT_EQ(WindowFit::fitted(QRectF(100, -100, 1600, 1200), area, false), QRectF(0, 25, 1440, 875));
    // Too tall only: the width and the left edge stay.
    EXPECT_EQ(WindowFit::fitted(QRectF(200, 100, 800, 1000), area, false), QRectF(200, 25, 800, 875));
    // Too wide only, standing right: moved left just enough.
    EXPECT_EQ(WindowFit::fitted(QRectF(900, 100, 1500, 600), area, false), QRectF(0, 100, 1440, 600));
}

TEST(WindowFit, AWindowThatFitsIsLeftAlone)
{
    const QRectF area(0, 25, 1440, 875);
    // One point over is still a fit; two points over is not.
    EXPECT_EQ(WindowFit::fitted(QRectF(0, 25, 1440, 876), area, false), std::nullopt);
    EXPECT_EQ(WindowFit::fitted(QRectF(0, 25, 1440, 877), area, false), QRectF(0, 25, 1440, 875));
    // Fits in size but lies half off screen: not moved.
    EXPECT_EQ(WindowFit::fitted(QRectF(1000, 500, 800, 600), area, false), std::nullopt);
    // Full screen is never touched.
    EXPECT_EQ(WindowFit::fitted(QRectF(0, 0, 3000, 2000), area, true), std::nullopt);
}

// Qt's spring animation steps the value every 16 ms, speeding up before it moves (so it runs one
// step ahead); with the converted spring, a layout spring of response 0.25 and damping fraction 1
// follows the critically damped curve 1 - (1 + wt)e^(-wt) closely and never overshoots.
TEST(Motion, AQuickSpringMovesLikeTheSpringItStandsFor)
{
    const Motion::QuickSpring spring = Motion::quickSpring(0.25, 1);
    const double omega = 2 * 3.14159265358979 / 0.25;
    double value = 0, velocity = 0, highest = 0;
    for (int step = 1; step <= 40; ++step) {
        velocity += spring.spring * (1 - value) - spring.damping * velocity;
        value += velocity * Motion::quickSpringStep;
        highest = std::max(highest, value);
        const double t = (step + 1) * Motion::quickSpringStep;
        EXPECT_NEAR(value, 1 - (1 + omega * t) * std::exp(-omega * t), 0.04) << t;
    }
    EXPECT_LE(highest, 1.0);
    EXPECT_NEAR(value, 1, 0.005);
    // A stiffer spring is damped at most fully per step.
    EXPECT_EQ(Motion::quickSpring(0.1, 1).damping, 1);
}

TEST(Motion, APulsingIconBreathesOncePerPeriod)
{
    EXPECT_NEAR(Motion::pulsePhase(0), 0, 1e-9);
    EXPECT_NEAR(Motion::pulsePhase(0.7), 1, 1e-9);
    EXPECT_NEAR(Motion::pulsePhase(1.4 + 0.35), 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(Motion::pulseOpacity(0), 0.35);
    EXPECT_DOUBLE_EQ(Motion::pulseOpacity(1), 1.0);
    EXPECT_DOUBLE_EQ(Motion::pulseScale(0, false), 0.9);
    // With reduced motion the size stays; the opacity still breathes.
    EXPECT_DOUBLE_EQ(Motion::pulseScale(0, true), 1.0);
}

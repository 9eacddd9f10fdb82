#pragma once

// The staircase of dots from "Faster" to "Smarter": which level a pointer position picks, the
// keys and accessibility steps, and where each dot sits in which colour.

#include "servers/SRGB.h"

#include <QList>

#include <optional>

class EffortDots {
public:
    // One dot to draw: its centre, diameter, colour and opacity.
    struct Dot {
        double x = 0;
        double y = 0;
        double diameter = 0;
        SRGB color;
        double opacity = 1;
        bool operator==(const Dot &) const = default;
    };

    // Six columns for each step between two levels.
    static constexpr int columnsPerStep = 6;
    static constexpr int rows = 4;
    static constexpr double trackHeight = 32;
    static constexpr double canvasHeight = 28;
    static constexpr double maxDiameter = 4.5;
    static constexpr double dimOpacity = 0.22;
    static constexpr double faintOpacity = 0.08;

    int count = 0;
    std::optional<int> selected;

    // The level under a pointer at `x` on a track `width` wide: the nearest level, halves
    // upwards; 0 on a track without width or with a single level.
    int index(double x, double width) const;
    // The level the left and right arrows (and the accessibility decrement and increment) pick.
    int stepDown() const;
    int stepUp() const;
    // The accessibility value: "Default" without a level, else "Level n of m".
    QString accessibilityValue() const;

    // The dots on a canvas `w` by `h`, showing `shown` (the dragged level, else the selected one).
    QList<Dot> dots(double w, double h, std::optional<int> shown, bool darkAppearance, const SRGB &secondary) const;
};

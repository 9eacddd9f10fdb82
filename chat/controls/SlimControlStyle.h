#pragma once

// The shared look of the composer's controls: the fill of a slim control and of a choice row in
// each state, and the opacity of a disabled control.

class SlimControlStyle {
public:
    static constexpr double cornerRadius = 7;
    static constexpr double padding = 7;
    static constexpr double minimumSize = 26;
    static constexpr double fontSize = 13;
    static constexpr double disabledOpacity = 0.4;

    SlimControlStyle() = delete;

    // The opacity of the fill: the tint's when lit, the primary colour's otherwise.
    static double fillOpacity(bool lit, bool pressed, bool hovered);
    static double opacity(bool enabled) { return enabled ? 1 : disabledOpacity; }
};

class ChoiceRowStyle {
public:
    static constexpr double cornerRadius = 6;
    static constexpr double minimumHeight = 30;

    ChoiceRowStyle() = delete;

    // The opacity of the primary colour under a row.
    static double fillOpacity(bool pressed, bool hovered);
};

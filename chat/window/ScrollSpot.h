#pragma once

// ScrollSpot: the six figures read from a transcript list's scroll geometry on every change.

// Positions in points, in the list's own space, y growing downwards.
struct ScrollSpot {
    double offset = 0;        // content offset
    double contentHeight = 0; // height of all the content
    double fromBottom = 0;    // how far the content reaches below the visible area
    double screen = 0;        // height of the visible area
    double fromTop = 0;       // how far the visible top lies below the content's top
    double insetTop = 0;      // top content inset

    bool operator==(const ScrollSpot &) const = default;

    // A spot from the visible top's distance to the content's top, the content height and the
    // visible height (no inset).
    static ScrollSpot of(double fromTop, double contentHeight, double screen)
    {
        return ScrollSpot{fromTop, contentHeight, contentHeight - (fromTop + screen), screen, fromTop, 0};
    }
};

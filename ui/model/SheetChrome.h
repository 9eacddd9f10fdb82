#pragma once

// The frame every sheet shares: a headline title over the content, a fixed width and a minimum
// height. The geometry of that frame.

#include <limits>

namespace SheetChrome {
// Padding of the title: left and right, and above it; nothing below it.
inline constexpr double titleSidePadding = 20;
inline constexpr double titleTopPadding = 16;

// Where the title-and-content stack sits in the sheet.
struct Frame {
    double width = 0;
    double height = 0;
    double stackX = 0;
    double stackY = 0;
    double stackWidth = 0;
    double stackHeight = 0;

    bool operator==(const Frame &) const = default;
};

// The sheet is `width` wide and at least `minimumHeight` high; taller content makes it taller. A
// stack narrower than the width is centred in it; one that does not fill the height (content that
// does not stretch) is centred vertically. Content that fills the height scrolls, so its sheet is
// never taller than `maximumHeight` (what its window has room for), whatever its minimum: its
// buttons stay in view.
Frame frame(double width, double minimumHeight, double stackWidth, double stackHeight, bool fillsHeight,
            double maximumHeight = std::numeric_limits<double>::infinity());
} // namespace SheetChrome

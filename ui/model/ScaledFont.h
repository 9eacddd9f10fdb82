#pragma once

// Text-style fonts at a scale factor (the sidebar's and the terminal rows' fonts).

#include <optional>

enum class TextStyle { largeTitle, title, title2, title3, headline, subheadline, body, callout, footnote, caption, caption2 };

// The font for a text style at a scale: at exactly 1 the style's own font (`style` set); otherwise
// a system font of `pointSize`, semibold for the headline style.
struct ScaledFont {
    std::optional<TextStyle> style;
    int pointSize = 0;
    bool semibold = false;

    bool operator==(const ScaledFont &) const = default;
};

namespace ScaledFonts {
// The style's size in points: 26, 22, 17, 15, 13, 11, 13, 12, then 10 for footnote and captions.
int baseSize(TextStyle style);
// Whether the style's own font is semibold (the headline).
bool isSemibold(TextStyle style);
} // namespace ScaledFonts

ScaledFont scaledFont(TextStyle style, double scale);

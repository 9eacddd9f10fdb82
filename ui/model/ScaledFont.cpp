/*
 * Picks the font for a text style: the size comes from baseSize and the weight from isSemibold,
 * and scaledFont combines them with the scale.
 */
#include "ui/model/ScaledFont.h"

#include <cmath>

namespace ScaledFonts {

int baseSize(TextStyle style)
{
    switch (style) {
    case TextStyle::largeTitle:
        return 26;
    case TextStyle::title:
        return 22;
    case TextStyle::title2:
        return 17;
    case TextStyle::title3:
        return 15;
    // Same size as body; the weight sets them apart.
    case TextStyle::headline:
        return 13;
    case TextStyle::subheadline:
        return 11;
    case TextStyle::body:
        return 13;
    case TextStyle::callout:
        return 12;
    case TextStyle::footnote:
    case TextStyle::caption:
    case TextStyle::caption2:
        return 10;
    }
    return 10;
}

bool isSemibold(TextStyle style)
{
    return style == TextStyle::headline;
}

} // namespace ScaledFonts

ScaledFont scaledFont(TextStyle style, double scale)
{
    const int base = ScaledFonts::baseSize(style);
    // An exact comparison: even 1.01 takes the system font branch, though body still rounds to 13
    // there.
    if (scale == 1.0)
        return ScaledFont{style, base, ScaledFonts::isSemibold(style)};
    // Halves round away from zero: caption at 1.25 is 12.5 and becomes 13.
    return ScaledFont{std::nullopt, int(std::round(base * scale)), ScaledFonts::isSemibold(style)};
}

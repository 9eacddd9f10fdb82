#pragma once

// The named colours of states and marks (green for success, red for failure, orange for asking,
// yellow for find matches) in the light and the dark appearance, and how strong the fainter text
// styles and fills are drawn over the text colour.

#include <QtGlobal>

namespace NamedColors {
inline constexpr quint32 greenLight = 0x28A745, greenDark = 0x32D74B;
inline constexpr quint32 redLight = 0xE5342A, redDark = 0xFF453A;
inline constexpr quint32 orangeLight = 0xF08A00, orangeDark = 0xFF9F0A;
inline constexpr quint32 yellowLight = 0xFFCC00, yellowDark = 0xFFD60A;
// The current find match: an opaque gold under black text.
inline constexpr quint32 findCurrent = 0xFFD60A;
inline constexpr double findMatchOpacity = 0.38;

// Opacities over the text colour.
inline constexpr double tertiaryText = 0.38;
inline constexpr double quaternaryText = 0.16;
inline constexpr double secondaryFill = 0.14;
inline constexpr double tertiaryFill = 0.08;
// The faint hover highlight behind transcript content.
inline constexpr double hoverHighlight = 0.04;

inline quint32 green(bool dark)
{
    return dark ? greenDark : greenLight;
}
inline quint32 red(bool dark)
{
    return dark ? redDark : redLight;
}
inline quint32 orange(bool dark)
{
    return dark ? orangeDark : orangeLight;
}
inline quint32 yellow(bool dark)
{
    return dark ? yellowDark : yellowLight;
}
} // namespace NamedColors

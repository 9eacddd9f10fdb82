/*
 * Turns theme and appearance into button looks and tints, building the palette anew on a call and
 * falling back to plain or app-wide values when the theme has none.
 */
#include "ui/model/ThemedStyles.h"

#include "ui/model/ThemePalette.h"

namespace ThemedStyles {

PrimaryButtonLook primaryButton(ThemeColor theme, bool dark, bool destructive, bool windowActive, bool isDefault)
{
    const auto palette = ThemePalette::make(dark, theme);
    // A destructive button takes the default look even with a palette, so Return is not attached.
    if (!palette || destructive)
        return PrimaryButtonLook{};
    return PrimaryButtonLook{true, palette->accentFillOrAccent(), windowActive, isDefault};
}

bool confirmUsesPrimaryStyle(ThemeColor theme)
{
    return theme != ThemeColor::neutral;
}

std::optional<quint32> segmentsTint(ThemeColor theme, bool dark)
{
    if (const auto palette = ThemePalette::make(dark, theme))
        return palette->controlOrAccent();
    return std::nullopt;
}

quint32 accent(ThemeColor theme, bool dark)
{
    if (const auto palette = ThemePalette::make(dark, theme))
        return palette->accent;
    return appAccentColor;
}

} // namespace ThemedStyles

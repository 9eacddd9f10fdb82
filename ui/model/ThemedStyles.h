#pragma once

// How the theme reaches buttons and segmented pickers.

#include "ui/model/ThemeColor.h"

#include <QtGlobal>

#include <optional>

// A primary button as drawn: themed (tinted with the accent fill, label on the accent) or the
// plain prominent button of the system.
struct PrimaryButtonLook {
    bool themed = false;
    quint32 tint = 0;           // when themed
    bool labelOnAccent = false; // else the primary text style (themed while the window is inactive)
    bool returnShortcut = false;

    bool operator==(const PrimaryButtonLook &) const = default;
};

namespace ThemedStyles {
// A primary button: themed when the theme has a palette and the button is not destructive; the
// label takes `onAccent` only while the window is active; Return is attached only to a themed
// default button.
PrimaryButtonLook primaryButton(ThemeColor theme, bool dark, bool destructive, bool windowActive, bool isDefault);
// A sheet's confirming button takes the primary style as the default button under any theme but
// neutral, where it keeps its own look.
bool confirmUsesPrimaryStyle(ThemeColor theme);
// The tint of segmented pickers: the palette's control colour, else its accent; none (the
// system's tint) under neutral.
std::optional<quint32> segmentsTint(ThemeColor theme, bool dark);
// The accent colour inside a scene: the palette's accent, else the app's own accent colour.
quint32 accent(ThemeColor theme, bool dark);
// The app's own accent colour, used under the neutral theme.
inline constexpr quint32 appAccentColor = 0x27A551;
// The fill of a prominent destructive button, whatever the theme.
inline constexpr quint32 destructiveColor = 0xD93A32;
} // namespace ThemedStyles

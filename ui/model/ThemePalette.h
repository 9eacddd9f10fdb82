#pragma once

// The fifteen colours of a theme in one colour scheme, from a fixed table.

#include "ui/model/ThemeColor.h"

#include <QtGlobal>

#include <array>
#include <optional>

// Every colour is a 24-bit sRGB value 0xRRGGBB, drawn as its three bytes over 255 at opacity 1.
struct ThemePalette {
    quint32 window = 0;    // window, page and terminal background
    quint32 sidebar = 0;   // sidebar background
    quint32 card = 0;      // cards
    quint32 raised = 0;    // raised input areas
    quint32 separator = 0; // separator lines
    quint32 bubble = 0;    // the user's own message bubbles
    quint32 accent = 0;
    std::optional<quint32> accentFill; // absent: accent
    quint32 onAccent = 0;              // text and symbols on an accent fill
    quint32 text = 0;
    quint32 secondaryText = 0;
    std::array<quint32, 3> avatar{}; // darkest last
    quint32 onAvatar = 0;
    std::optional<std::array<quint32, 3>> selection;
    std::optional<quint32> control; // absent: accent

    bool operator==(const ThemePalette &) const = default;

    // The palette of `color` in the dark or the light scheme; none for neutral.
    static std::optional<ThemePalette> make(bool dark, ThemeColor color);

    quint32 accentFillOrAccent() const { return accentFill.value_or(accent); }
    quint32 controlOrAccent() const { return control.value_or(accent); }
};

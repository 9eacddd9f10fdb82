#pragma once

// Named backgrounds and fills, resolved against the theme and colour scheme when drawn, and the
// window, canvas and sidebar backgrounds built on them.

#include "ui/model/ThemeColor.h"

#include <QtGlobal>

enum class Surface { canvas, page, field, card, bubble, sidebar, accentFill, onAccent, control, separator, terminal };

// What a surface resolves to. Themed surfaces are fixed sRGB colours; under the neutral theme
// most fall back to a colour of the system's palette, which the views look up.
struct SurfaceStyle {
    enum class Kind {
        rgb,                       // `rgb` (0xRRGGBB)
        clear,                     // nothing drawn
        systemBackground,          // the system's background
        secondarySystemBackground, // the system's background at its secondary level
        accent,                    // the accent colour
        separator,                 // the system's separator colour
        terminalBackground,        // the system's text background
        windowBackground,          // the system's window background (high-contrast variant when asked)
        white,
        black,
    };
    Kind kind = Kind::clear;
    quint32 rgb = 0;
    double opacity = 1;
    bool increasedContrast = false; // windowBackground only

    static SurfaceStyle color(quint32 rgb) { return SurfaceStyle{Kind::rgb, rgb, 1, false}; }
    static SurfaceStyle of(Kind kind, double opacity = 1) { return SurfaceStyle{kind, 0, opacity, false}; }

    bool operator==(const SurfaceStyle &) const = default;
};

// How a scrolling page's background is drawn: whether its own background is hidden, and the
// canvas painted behind it.
struct CanvasBackgroundLook {
    bool hidesScrollBackground = false;
    SurfaceStyle canvas;

    bool operator==(const CanvasBackgroundLook &) const = default;
};

namespace Surfaces {
SurfaceStyle resolve(Surface surface, ThemeColor theme, bool dark);
// A window's background: the canvas under a theme or in the dark; else the system's window
// background, its high-contrast variant when the contrast is increased.
SurfaceStyle windowBackground(bool dark, ThemeColor theme, bool increasedContrast);
CanvasBackgroundLook canvasBackground(ThemeColor theme, bool dark);
// The sidebar's tint: its surface at 0.72 under a theme; black at 0.38 (dark) or 0 (light) under neutral.
SurfaceStyle sidebarTint(ThemeColor theme, bool dark);
} // namespace Surfaces

/*
 * Resolves a named surface to a style in two stages: a theme palette supplies a fixed colour if
 * there is one, else the neutral table picks a system colour or a dark literal. The window, canvas
 * and sidebar backgrounds build on resolve and add their own exceptions for the neutral theme.
 */
#include "ui/model/Surface.h"

#include "ui/model/ThemePalette.h"

namespace Surfaces {

namespace {

SurfaceStyle neutral(Surface surface, bool dark)
{
    using K = SurfaceStyle::Kind;
    switch (surface) {
    case Surface::canvas:
        // Clear in the light, so whatever lies behind shows through; the dark look has its own
        // colour.
        return dark ? SurfaceStyle::color(0x121214) : SurfaceStyle::of(K::clear);
    case Surface::page:
        return SurfaceStyle::of(K::systemBackground);
    case Surface::field:
        return dark ? SurfaceStyle::color(0x1C1C1F) : SurfaceStyle::of(K::systemBackground);
    case Surface::card:
        return dark ? SurfaceStyle::color(0x1A1A1D) : SurfaceStyle::of(K::secondarySystemBackground);
    case Surface::bubble:
        return SurfaceStyle::of(K::accent, 0.15);
    case Surface::sidebar:
        return SurfaceStyle::of(K::clear);
    case Surface::accentFill:
        return SurfaceStyle::of(K::accent);
    case Surface::onAccent:
        return SurfaceStyle::of(K::white);
    case Surface::control:
        return SurfaceStyle::of(K::accent);
    case Surface::separator:
        return SurfaceStyle::of(K::separator);
    case Surface::terminal:
        return SurfaceStyle::of(K::terminalBackground);
    }
    return SurfaceStyle::of(K::clear);
}

// Maps each surface to its palette entry; canvas, page and terminal share the window colour, so
// they look alike under a theme.
quint32 field(Surface surface, const ThemePalette &p)
{
    switch (surface) {
    case Surface::canvas:
    case Surface::page:
    case Surface::terminal:
        return p.window;
    case Surface::field:
        return p.raised;
    case Surface::card:
        return p.card;
    case Surface::bubble:
        return p.bubble;
    case Surface::sidebar:
        return p.sidebar;
    case Surface::accentFill:
        return p.accentFillOrAccent();
    case Surface::onAccent:
        return p.onAccent;
    case Surface::control:
        return p.controlOrAccent();
    case Surface::separator:
        return p.separator;
    }
    return p.window;
}

} // namespace

SurfaceStyle resolve(Surface surface, ThemeColor theme, bool dark)
{
    // No palette means the neutral table decides.
    if (const auto palette = ThemePalette::make(dark, theme))
        return SurfaceStyle::color(field(surface, *palette));
    return neutral(surface, dark);
}

SurfaceStyle windowBackground(bool dark, ThemeColor theme, bool increasedContrast)
{
    // Only the light neutral look goes on to the system's window background, and increasedContrast
    // matters only there.
    if (theme != ThemeColor::neutral || dark)
        return resolve(Surface::canvas, theme, dark);
    SurfaceStyle style = SurfaceStyle::of(SurfaceStyle::Kind::windowBackground);
    style.increasedContrast = increasedContrast;
    return style;
}

CanvasBackgroundLook canvasBackground(ThemeColor theme, bool dark)
{
    // The scroll background is hidden in just the cases where the canvas is not left to the
    // system. In light neutral the canvas is clear, so the page keeps its own background.
    return CanvasBackgroundLook{dark || theme != ThemeColor::neutral, resolve(Surface::canvas, theme, dark)};
}

SurfaceStyle sidebarTint(ThemeColor theme, bool dark)
{
    if (theme != ThemeColor::neutral) {
        SurfaceStyle style = resolve(Surface::sidebar, theme, dark);
        // resolve returns an opaque colour for a palette; the tint lowers it so that what lies
        // behind shows through.
        style.opacity = 0.72;
        return style;
    }
    // Bypasses resolve, whose neutral sidebar is clear. In the light the opacity 0 makes the black
    // invisible.
    return SurfaceStyle::of(SurfaceStyle::Kind::black, dark ? 0.38 : 0);
}

} // namespace Surfaces

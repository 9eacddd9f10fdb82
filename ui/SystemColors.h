#pragma once

// The desktop's own colours in the light or the dark scheme, and surfaces resolved against them.

#include "ui/model/Surface.h"

#include <QColor>
#include <QPalette>

namespace SystemColors {
// A 0xRRGGBB theme colour as drawn: its three bytes over 255, opacity 1.
QColor fromRgb(quint32 rgb);
// Whether a palette draws dark: its window colour is darker than mid grey.
bool isDark(const QPalette &palette);
// The desktop's palette when it is in the asked scheme, else a built-in palette of that scheme.
QPalette palette(bool dark);
// The colour of a resolved surface; `accent` is the scene's accent colour.
QColor color(const SurfaceStyle &style, bool dark, const QColor &accent);
} // namespace SystemColors

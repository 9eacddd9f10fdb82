#pragma once

#include "servers/SRGB.h"

#include <QColor>

#include <optional>

// A display colour converted to sRGB components, each clamped to 0 to 1 (alpha is ignored);
// absent for an invalid colour.
std::optional<SRGB> srgbFromColor(const QColor &color);

// An opaque display colour of the sRGB components.
QColor colorFromSRGB(const SRGB &color);

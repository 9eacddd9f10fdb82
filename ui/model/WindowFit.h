#pragma once

// Keeping a window inside the usable area of its screen: a window bigger than that area, by more
// than a point, is shrunk to it and moved so that its left and top edges stay where they were as
// far as the area allows. A window that fits is never touched, wherever it stands.

#include <QRectF>

#include <optional>

namespace WindowFit {
// The frame to set, or none when the window is left alone. Frames and the area are in screen
// coordinates with y growing downwards (the top edge is the smallest y). A full-screen window is
// left alone.
std::optional<QRectF> fitted(const QRectF &frame, const QRectF &available, bool fullScreen);
} // namespace WindowFit

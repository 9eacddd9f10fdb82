/*
 * Computes the shrunken, shifted frame for an oversized window from the rectangles alone.
 */
#include "ui/model/WindowFit.h"

#include <algorithm>

namespace WindowFit {

std::optional<QRectF> fitted(const QRectF &frame, const QRectF &available, bool fullScreen)
{
    if (fullScreen || available.isEmpty())
        return std::nullopt;
    // With 800 points available, a height of 801 is left alone and 802 becomes 800.
    if (frame.height() <= available.height() + 1 && frame.width() <= available.width() + 1)
        return std::nullopt;
    const double width = std::min(available.width(), frame.width());
    const double height = std::min(available.height(), frame.height());
    // The left edge and the top edge stay, clamped into the area.
    const double x = std::min(available.right() - width, std::max(frame.left(), available.left()));
    // A top at 100 with height 800 in an area from 0 to 800 moves to 0.
    const double y = std::max(available.top(), std::min(frame.top(), available.bottom() - height));
    return QRectF(x, y, width, height);
}

} // namespace WindowFit

/*
 * Computes a sheet's height from its content and limits, then centres the stack in it.
 */
#include "ui/model/SheetChrome.h"

#include <algorithm>

namespace SheetChrome {

Frame frame(double width, double minimumHeight, double stackWidth, double stackHeight, bool fillsHeight, double maximumHeight)
{
    Frame f;
    f.width = width;
    f.height = std::max(minimumHeight, stackHeight);
    // A maximum of zero or less sets no cap; otherwise the cap may go below the minimum height.
    if (fillsHeight && maximumHeight > 0)
        f.height = std::min(f.height, maximumHeight);
    // A stack of 300 in a width of 400 starts at x 50.
    f.stackWidth = std::min(std::max(stackWidth, 0.0), width);
    f.stackX = (width - f.stackWidth) / 2;
    f.stackHeight = fillsHeight ? f.height : stackHeight;
    f.stackY = (f.height - f.stackHeight) / 2;
    return f;
}

} // namespace SheetChrome

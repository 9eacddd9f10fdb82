#include "ui/model/SheetChrome.h"

#include <algorithm>

namespace SheetChrome {

Frame frame(double width, double minimumHeight, double stackWidth, double stackHeight, bool fillsHeight)
{
    Frame f;
    f.width = width;
    f.height = std::max(minimumHeight, stackHeight);
    f.stackWidth = std::min(std::max(stackWidth, 0.0), width);
    f.stackX = (width - f.stackWidth) / 2;
    f.stackHeight = fillsHeight ? f.height : stackHeight;
    f.stackY = (f.height - f.stackHeight) / 2;
    return f;
}

} // namespace SheetChrome

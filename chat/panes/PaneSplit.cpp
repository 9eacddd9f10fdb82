/*
 * Keeps the side pane's width between its own minimum and what the chat beside it can spare.
 */
#include "chat/panes/PaneSplit.h"

#include <algorithm>
#include <cmath>

namespace PaneSplit {

namespace {
double clampPaneWidth(double wanted, double total)
{
    // Total 1000 allows 320 to 640. At total 600 the ceiling is max(320, 240) = 320, so the pane
    // keeps its minimum.
    return std::min(std::max(wanted, minimumPane), std::max(minimumPane, total - minimumChat));
}
} // namespace

double wholeMinimum(bool paneShown, bool paneOnly)
{
    return paneShown && !paneOnly ? minimumChat + 1 + minimumPane : 0;
}

double paneWidth(double total, bool half, double storedWidth)
{
    return clampPaneWidth(half ? std::round(total * 0.5) : storedWidth, total);
}

double dragged(double start, double translation, double total)
{
    return std::round(clampPaneWidth(start - translation, total));
}

} // namespace PaneSplit

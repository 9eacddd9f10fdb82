/*
 * Measures a run once for each width and keeps the result. A proposed width goes through width()
 * first, and the usable width it gives is the exact key that height() looks up.
 */
#include "chat/reply/ReplyRunHeights.h"

#include <cmath>

double ReplyRunHeights::width(std::optional<double> proposed)
{
    if (!proposed || !std::isfinite(*proposed) || *proposed <= 0)
        return unproposedWidth;
    return *proposed;
}

double ReplyRunHeights::height(double width, const std::function<double(double)> &measure)
{
    if (const auto found = m_heights.constFind(width); found != m_heights.constEnd())
        return *found;
    const double measured = measure(width);
    // A negative, zero or non-finite measurement is kept as 0, so it isn't repeated at the next
    // call.
    const double height = std::isfinite(measured) && measured > 0 ? std::ceil(measured) : 0;
    if (m_heights.size() >= widthLimit)
        m_heights.clear();
    m_heights.insert(width, height);
    return height;
}

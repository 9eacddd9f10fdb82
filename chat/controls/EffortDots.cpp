/*
 * Does the geometry of the dot staircase from the level count and the selected level. A pointer
 * position is rounded to a level, arrow keys move one level within the ends, and dots() turns a
 * canvas size into positions, sizes and colours.
 */
#include "chat/controls/EffortDots.h"

#include "chat/controls/EffortTone.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

int EffortDots::index(double x, double width) const
{
    if (width <= 0 || count <= 1)
        return 0;
    const double fraction = std::clamp(x / width, 0.0, 1.0);
    // With five levels on a width of 200, x = 130 gives 0.65 * 4 = 2.6, so level 3.
    return int(std::round(double(count - 1) * fraction)); // std::round takes halves away from zero
}

int EffortDots::stepDown() const
{
    return std::max(selected.value_or(0) - 1, 0);
}

int EffortDots::stepUp() const
{
    return std::min(selected.value_or(-1) + 1, count - 1);
}

QString EffortDots::accessibilityValue() const
{
    if (!selected)
        return QCoreApplication::translate("EffortDots", "Default");
    return QCoreApplication::translate("EffortDots", "Level %1 of %2").arg(*selected + 1).arg(count);
}

QList<EffortDots::Dot> EffortDots::dots(double w, double h, std::optional<int> shown, bool darkAppearance,
                                        const SRGB &secondary) const
{
    QList<Dot> out;
    const int m = columnsPerStep * std::max(count - 1, 0);
    // The 5 leaves 2.5 at each side, enough for half of the largest dot. Five levels make m = 24;
    // at w = 245 the step is 10 and the columns run from 2.5 to 242.5.
    const double step = m >= 1 ? (w - 5) / m : 0;
    const double d = std::min(0.8 * step, maxDiameter);
    const double q = h / rows;
    // Level 2 lights columns 0 to 12, level 0 just the first, and -1 none.
    const int lastLit = shown ? columnsPerStep * *shown : -1;
    const QList<SRGB> scale = effortScale(darkAppearance);
    for (int i = 0; i <= m; ++i) {
        const double f = m == 0 ? 0 : double(i) / m;
        const int height = int(std::ceil(f * rows));
        const bool lit = i <= lastLit;
        const SRGB base = lit ? colorAlong(scale, f) : secondary;
        const double baseOpacity = lit ? 1 : dimOpacity;
        const double x = 2.5 + i * step;
        for (int k = 0; k < rows; ++k) {
            const double y = h - (k + 0.5) * q;
            // The height is 0 in the first column, so the k == 0 test is what keeps its bottom
            // dot.
            const bool filled = k == 0 || height > k;
            out.append(Dot{x, y, d, filled ? base : secondary, filled ? baseOpacity : faintOpacity});
        }
    }
    return out;
}

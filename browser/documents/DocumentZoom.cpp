/*
 * Steps a zoom up or down a fixed ladder, and reads and writes the shared text zoom in the
 * defaults. Neither reading nor writing holds the value to the ladder.
 */
#include "browser/documents/DocumentZoom.h"

#include "core/Defaults.h"

#include <cmath>

namespace {
constexpr double tolerance = 0.001;
} // namespace

QString DocumentZoom::textZoomKey()
{
    return QStringLiteral("document.textZoom");
}

const QList<double> &DocumentZoom::ladder()
{
    static const QList<double> steps{0.5, 0.67, 0.75, 0.85, 1.0, 1.15, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};
    return steps;
}

double DocumentZoom::nextStepAbove(double zoom)
{
    // The tolerance absorbs rounding: 0.9995 becomes 1.0005, which is past 1.0, so the next step
    // is 1.15 and not a barely visible move to 1.0.
    const double x = zoom + tolerance;
    for (double step : ladder())
        if (x < step)
            return step;
    return zoom;
}

double DocumentZoom::nextStepBelow(double zoom)
{
    const double x = zoom - tolerance;
    const QList<double> &steps = ladder();
    for (auto it = steps.crbegin(); it != steps.crend(); ++it)
        if (x > *it)
            return *it;
    return zoom;
}

double DocumentZoom::textZoom(Defaults &defaults)
{
    const auto stored = defaults.doubleValue(textZoomKey());
    // NaN would pass the `<= 0` test, hence the check for a finite number.
    if (!stored || !std::isfinite(*stored) || *stored <= 0)
        return 1.0;
    return *stored;
}

void DocumentZoom::setTextZoom(Defaults &defaults, double zoom)
{
    defaults.setDouble(textZoomKey(), zoom);
}

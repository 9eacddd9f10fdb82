/*
 * Passes wanted widths through at once until raw widths change in quick succession, then repeats
 * the given width and lets it move once per hold period. Each quick change restarts a timer, and
 * letGo() ends the hold and hands out the latest width.
 */
#include "chat/window/WidthHold.h"

#include <QPointer>

#include <cmath>

namespace {
double uptimeSeconds()
{
    return toSeconds(Clock::current().uptime());
}
} // namespace

WidthHold::WidthHold(QObject *parent) : QObject(parent) {}

WidthHold::~WidthHold()
{
    if (m_release)
        m_release->cancel();
}

double WidthHold::snapped(double width, double step)
{
    // Written this way round so that a NaN step also returns the width unsnapped.
    if (!(step > 0))
        return width;
    const double result = std::floor(width / step) * step;
    return result > 0 ? result : 0;
}

void WidthHold::setHoldingSince(std::optional<double> value)
{
    const bool was = holding();
    holdingSince = value;
    if (was != holding())
        Q_EMIT holdingChanged();
}

double WidthHold::width(double wanted, double raw)
{
    const double now = uptimeSeconds();
    latest = wanted;
    if (!lastRaw || *lastRaw != raw) {
        const double previous = lastChange;
        lastRaw = raw;
        lastChange = now;
        // The first call lands here too, since the last change starts at minus infinity.
        if (now - previous >= resizeGap) {
            setHoldingSince(std::nullopt);
        } else {
            if (!holdingSince)
                setHoldingSince(now);
            if (m_release)
                m_release->cancel();
            Clock &clock = Clock::current();
            QPointer<WidthHold> self(this);
            m_release = ClockTimer(clock, clock.schedule(seconds(resizeGap), [self, &clock] {
                if (self && !clock.isClosing())
                    self->letGo();
            }));
        }
    }
    // A hold that has just begun keeps the old width; later each move restarts the period, so
    // steps stay at least 0.25 s apart.
    if (given && *given != wanted && holdingSince) {
        if (now - *holdingSince < holdPeriod)
            return *given;
        given = wanted;
        setHoldingSince(now);
        return wanted;
    }
    given = wanted;
    return wanted;
}

double WidthHold::widthFor(double raw, double step)
{
    if (!std::isfinite(raw))
        return raw;
    return width(snapped(raw, step), raw);
}

void WidthHold::letGo()
{
    m_release.reset();
    setHoldingSince(std::nullopt);
    // Layout is woken only if the hold kept back a different width.
    if (latest && (!given || *latest != *given)) {
        given = latest;
        if (wake)
            wake();
        Q_EMIT woken();
    }
}

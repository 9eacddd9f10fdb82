/*
 * Turns two measured widths and the hover state into a target offset, a duration and an easing for
 * the view to animate. A hover over a title that overflows schedules one delayed slide; the
 * hover's end or the object's destruction cancels it. The offset holds the target, not the
 * position reached midway, so the fades switch as soon as a move begins.
 */
#include "app/sidebar/SidebarTitleSlide.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

SidebarTitleSlide::SidebarTitleSlide(QObject *parent) : QObject(parent) {}

SidebarTitleSlide::~SidebarTitleSlide()
{
    cancelSlide();
}

void SidebarTitleSlide::setFull(double value)
{
    if (m_full == value)
        return;
    m_full = value;
    Q_EMIT fullChanged();
    measured();
}

void SidebarTitleSlide::setRoom(double value)
{
    if (m_room == value)
        return;
    m_room = value;
    Q_EMIT roomChanged();
    measured();
}

void SidebarTitleSlide::setReduceMotion(bool value)
{
    if (m_reduceMotion == value)
        return;
    m_reduceMotion = value;
    Q_EMIT reduceMotionChanged();
}

void SidebarTitleSlide::measured()
{
    const bool overflows = m_full - m_room > 0.5;
    if (overflows != m_overflows) {
        m_overflows = overflows;
        Q_EMIT overflowsChanged();
    }
    Q_EMIT fadesChanged();
}

bool SidebarTitleSlide::leadingFade() const
{
    return m_offset < -0.5;
}

bool SidebarTitleSlide::trailingFade() const
{
    if (!m_overflows)
        return false;
    const double cut = m_full - m_room;
    // The part hidden at the trailing end.
    const double hidden = cut < 0 ? m_offset : cut + m_offset;
    return hidden > 0.5;
}

void SidebarTitleSlide::cancelSlide()
{
    if (m_slidePending)
        m_slide.cancel();
    m_slidePending = false;
}

void SidebarTitleSlide::moveTo(double offset, int duration, const QString &easing)
{
    m_duration = duration;
    m_easing = easing;
    // All three values are set before the signal, which announces offset, duration and easing
    // alike, so a reader gets a matching set.
    m_offset = offset;
    Q_EMIT offsetChanged();
    Q_EMIT fadesChanged();
}

void SidebarTitleSlide::setHovering(bool value)
{
    if (m_hovering == value)
        return;
    m_hovering = value;
    Q_EMIT hoveringChanged();
    cancelSlide();
    if (value && m_overflows && !m_reduceMotion) {
        const double distance = std::max(0.0, m_full - m_room);
        Clock &clock = Clock::current();
        QPointer<SidebarTitleSlide> self(this);
        m_slidePending = true;
        m_slide = ClockTimer(clock, clock.schedule(wait, [self, distance, &clock] {
            if (!self || !self->m_slidePending || clock.isClosing())
                return;
            self->m_slidePending = false;
            // A title 200 points wide in a room of 140 moves 60 points, which at 30 points per
            // second takes 2000 ms.
            const int ms = static_cast<int>(std::lround(distance / pointsPerSecond * 1000));
            self->moveTo(-distance, ms, QStringLiteral("linear"));
        }));
        return;
    }
    // Also reached when a hover starts on a title that fits or under reduced motion; the target is
    // then 0 as well.
    moveTo(0, easeBackMilliseconds, QStringLiteral("easeOut"));
}

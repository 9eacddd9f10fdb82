/*
 * Keeps a relative time text current through a chain of one-shot timers: each firing rewrites the
 * text and schedules the next. A new date rewrites it at once without touching the timer.
 */
#include "app/sidebar/RowTime.h"

#include "app/sidebar/RelativeTime.h"

#include <QPointer>

RowTime::RowTime(QObject *parent) : QObject(parent)
{
    schedule();
}

RowTime::~RowTime()
{
    if (m_scheduled)
        m_timer.cancel();
}

void RowTime::setDate(const QDateTime &date)
{
    if (m_date == date)
        return;
    m_date = date;
    Q_EMIT dateChanged();
    tick();
}

void RowTime::tick()
{
    const QString text = m_date.isValid() ? rowTimeText(Date::fromQDateTime(m_date), Clock::current().now()) : QString();
    // Most ticks may leave the wording as it was; listeners hear only of a real change.
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged();
}

void RowTime::schedule()
{
    Clock &clock = Clock::current();
    QPointer<RowTime> self(this);
    m_scheduled = true;
    m_timer = ClockTimer(clock, clock.schedule(period, [self, &clock] {
        if (!self)
            return;
        // Cleared before anything else, so the destructor cancels only a timer still waiting.
        self->m_scheduled = false;
        // A clock that goes fires what is left: nothing to write then.
        if (clock.isClosing())
            return;
        self->tick();
        self->schedule();
    }));
}

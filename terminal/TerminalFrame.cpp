/*
 * Decides whether a layout pass applies the new size now or leaves it to a timer; applySize() ends
 * the wait whichever way it was reached.
 */
#include "terminal/TerminalFrame.h"

void TerminalFrame::layout(QSizeF room, QSizeF view)
{
    if (room == view)
        return;
    Clock &clock = Clock::current();
    const Duration now = clock.uptime();
    if (view.isEmpty() && view.width() <= 0 && view.height() <= 0) {
        applySize(room); // the first real layout
    } else {
        if (!m_waitingSince) {
            if (m_lastChange.count() == 0 || now - m_lastChange > settle)
                applySize(room);
            else
                m_waitingSince = now;
        }
        if (m_waitingSince) {
            // With changes every 50 ms from 1000 after a pause, the first applies, 1050 starts the
            // wait, later ones push the timer back, and 1300 reaches 250 ms and applies directly.
            if (now - *m_waitingSince >= longestWait) {
                applySize(room);
            } else {
                m_pending.cancel();
                std::weak_ptr<TerminalFrame *> alive = m_alive;
                m_pending = ClockTimer(clock, clock.schedule(settle, [alive, room] {
                    if (const auto frame = alive.lock())
                        (*frame)->applySize(room);
                }));
            }
        }
    }
    m_lastChange = now;
}

void TerminalFrame::applySize(QSizeF room)
{
    m_pending.cancel();
    m_pending = {};
    m_waitingSince.reset();
    m_apply(room);
}

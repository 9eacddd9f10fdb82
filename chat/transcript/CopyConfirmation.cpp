/*
 * Switches a flag on and has the current clock switch it off again, with a signal on both changes.
 */
#include "chat/transcript/CopyConfirmation.h"

#include <QPointer>

CopyConfirmation::CopyConfirmation(QObject *parent) : QObject(parent) {}

CopyConfirmation::~CopyConfirmation()
{
    m_timer.cancel();
}

void CopyConfirmation::confirm()
{
    if (m_copied)
        return;
    m_copied = true;
    Q_EMIT copiedChanged();
    Clock &clock = Clock::current();
    // The QPointer becomes null when this object is destroyed, so a late callback returns without
    // touching it.
    QPointer<CopyConfirmation> self(this);
    m_timer = ClockTimer(clock, clock.schedule(seconds(showSeconds), [self] {
        if (!self)
            return;
        self->m_copied = false;
        Q_EMIT self->copiedChanged();
    }));
}

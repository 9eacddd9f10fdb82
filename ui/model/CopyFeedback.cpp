/*
 * Switches a copy button's text and symbol on noteCopied() and back by a timer on the app clock.
 * Both directions go through setCopied(), which owns the timer and emits the signals.
 */
#include "ui/model/CopyFeedback.h"

#include <QPointer>

CopyFeedback::CopyFeedback(QObject *parent) : QObject(parent) {}

CopyFeedback::~CopyFeedback()
{
    m_wait.cancel();
}

void CopyFeedback::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT textChanged();
}

QString CopyFeedback::text() const
{
    return m_copied ? tr("Copied") : m_title;
}

QString CopyFeedback::symbol() const
{
    return m_copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
}

void CopyFeedback::noteCopied()
{
    setCopied(true);
}

void CopyFeedback::setCopied(bool copied)
{
    // A repeated copy stops here and leaves the running wait alone: copies at 0 s and 1.5 s still
    // end at 2 s.
    if (m_copied == copied)
        return;
    m_copied = copied;
    // The wait belongs to the value: each change cancels the running one, and only a change to
    // true starts another.
    m_wait.cancel();
    m_wait = {};
    if (copied) {
        Clock &clock = Clock::current();
        // Guards the callback against running after the object is gone.
        QPointer<CopyFeedback> self(this);
        m_wait = ClockTimer(clock, clock.schedule(confirmation, [self] {
            if (self)
                self->setCopied(false);
        }));
    }
    Q_EMIT copiedChanged();
    Q_EMIT textChanged();
}

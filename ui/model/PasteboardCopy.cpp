/*
 * Writes text to the clipboard and, for a secret, keeps a copy and a timer so that expire can
 * remove it later. Each copy first drops the previous wait; endSecret runs the same expiry early.
 */
#include "ui/model/PasteboardCopy.h"

#include "ui/model/Pasteboard.h"

PasteboardCopy::PasteboardCopy(Pasteboard &pasteboard) : m_pasteboard(pasteboard) {}

PasteboardCopy::~PasteboardCopy()
{
    // The scheduled callback captures this, so it must not outlive the object.
    m_expiry.cancel();
}

void PasteboardCopy::copy(const QString &text, bool sensitive)
{
    // Cancelled first, or an old timer could cut a newer secret's time short.
    m_expiry.cancel();
    m_expiry = {};
    m_secret.clear();
    m_secretPending = false;

    m_pasteboard.clearContents();
    m_pasteboard.writeString(text, sensitive);
    if (!sensitive)
        return;
    m_secret = text;
    m_secretPending = true;
    Clock &clock = Clock::current();
    m_expiry = ClockTimer(clock, clock.schedule(secretLifetime, [this] { expire(); }));
}

void PasteboardCopy::endSecret()
{
    if (!m_secretPending)
        return;
    m_expiry.cancel();
    expire();
}

void PasteboardCopy::expire()
{
    m_expiry = {};
    m_secretPending = false;
    // The user may have copied something else since; only our own secret is taken away.
    if (m_pasteboard.string() == m_secret)
        m_pasteboard.clearContents();
    // Forgotten even when the clipboard holds something else by now.
    m_secret.clear();
}

/*
 * Decides when a click on a link opens it. Most links wait for the interval, so that a second
 * click can cancel the opening; links that show a path in Files open on the first click. While
 * waiting, the pressed range is kept for the view.
 */
#include "chat/reply/views/ReplyLinkClicks.h"

#include "chat/reply/ReplyTextActions.h"

#include <QPointer>
#include <QUrl>

ReplyLinkClicks::Step ReplyLinkClicks::step(int count, bool link, bool showInFiles)
{
    // Tested before the link, so a double click beside the link also cancels a waiting one.
    if (count == 2)
        return Step::cancel;
    if (!link || count < 1)
        return Step::none;
    // Such a link opened at click 1, so click 3 must not open it again.
    if (showInFiles)
        return count == 1 ? Step::openNow : Step::none;
    return Step::openLater;
}

ReplyLinkClicks::ReplyLinkClicks(QObject *parent) : QObject(parent) {}

ReplyLinkClicks::~ReplyLinkClicks()
{
    m_timer.cancel();
}

void ReplyLinkClicks::setInterval(int milliseconds)
{
    milliseconds = std::max(0, milliseconds);
    if (m_interval == milliseconds)
        return;
    m_interval = milliseconds;
    Q_EMIT intervalChanged();
}

void ReplyLinkClicks::click(int count, const QString &link, const QString &blockKey, int start, int length)
{
    const bool showInFiles = !link.isEmpty() && showInFilesPath(QUrl(link)).has_value();
    switch (step(count, !link.isEmpty(), showInFiles)) {
    case Step::none:
        return;
    case Step::cancel:
        cancelPendingOpen();
        return;
    case Step::openNow:
        Q_EMIT openRequested(link, blockKey);
        return;
    case Step::openLater:
        break;
    }
    cancelPendingOpen();
    press(true, start, length);
    Clock &clock = Clock::current();
    QPointer<ReplyLinkClicks> self(this);
    m_timer = ClockTimer(clock, clock.schedule(std::chrono::milliseconds(m_interval), [self, link, blockKey] {
        if (!self)
            return;
        // State is reset before the signal, so its receivers see no pending click.
        self->m_timer = {};
        self->press(false, -1, 0);
        Q_EMIT self->openRequested(link, blockKey);
    }));
}

void ReplyLinkClicks::cancelPendingOpen()
{
    m_timer.cancel();
    m_timer = {};
    press(false, -1, 0);
}

void ReplyLinkClicks::press(bool waiting, int start, int length)
{
    // An unusable range becomes -1 and 0, so equal states compare equal below.
    if (start < 0 || length <= 0) {
        start = -1;
        length = 0;
    }
    if (m_waiting == waiting && m_pressedStart == start && m_pressedLength == length)
        return;
    m_waiting = waiting;
    m_pressedStart = start;
    m_pressedLength = length;
    Q_EMIT pressedChanged();
}

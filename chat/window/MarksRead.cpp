/*
 * Calls the mark when the newest sequence number, the on-screen state or the working state
 * changes, provided the chat is shown and not in the background. Signals and setters lead to
 * refresh(), which drops repeats, and restart() then marks at once or sets one timer for the rest
 * of the spacing.
 */
#include "chat/window/MarksRead.h"

#include "chat/session/SessionModel.h"
#include "core/TaskHandle.h"

MarksRead::MarksRead(SessionModel *model, std::function<void()> mark, QObject *parent)
    : QObject(parent), m_model(model), m_mark(std::move(mark))
{
    if (!model)
        return;
    connect(model, &SessionModel::lastSeqChanged, this, &MarksRead::refresh);
    connect(model, &SessionModel::infoChanged, this, &MarksRead::refresh);
    connect(model, &SessionModel::isCreatingChanged, this, &MarksRead::refresh);
}

MarksRead::~MarksRead()
{
    if (m_wait)
        m_wait->cancel();
}

void MarksRead::setShown(bool value)
{
    if (m_shown == value)
        return;
    m_shown = value;
    Q_EMIT shownChanged();
    refresh();
}

void MarksRead::setBackground(bool value)
{
    if (m_background == value)
        return;
    m_background = value;
    Q_EMIT backgroundChanged();
    refresh();
}

MarksRead::Trigger MarksRead::trigger() const
{
    return Trigger{m_model ? m_model->lastSeq() : 0, m_shown && !m_background, m_model && m_model->isWorking()};
}

void MarksRead::refresh()
{
    const Trigger now = trigger();
    // The model's signals can fire with none of the three values changed; a wait already running
    // is then left alone.
    if (m_trigger == now)
        return;
    m_trigger = now;
    restart();
}

void MarksRead::restart()
{
    if (m_wait)
        m_wait->cancel();
    m_wait.reset();
    if (!m_shown || m_background)
        return;
    Clock &clock = Clock::current();
    // Counted from the last mark, not from this change, so a stream of events cannot keep pushing
    // the mark back: 0.3 s after a mark, 0.7 s remain. The far-past initial date makes the first
    // mark immediate.
    const double wait = spacing - clock.now().secondsSince(m_lastMarked);
    if (wait <= 0) {
        markNow();
        return;
    }
    QPointer<MarksRead> self(this);
    m_wait = ClockTimer(clock, clock.schedule(seconds(wait), [self, &clock] {
        if (!self || clock.isClosing())
            return;
        self->m_wait.reset();
        self->markNow();
    }));
}

void MarksRead::markNow()
{
    m_lastMarked = Clock::current().now();
    if (m_mark) {
        m_mark();
        return;
    }
    QPointer<SessionModel> model = m_model;
    startTask("marking a chat read", [model](TaskHandle) -> QCoro::Task<void> {
        if (model)
            co_await model->markRead();
    });
}

/*
 * Brings a chat level with its daemon session. attach() opens a buffer and sends the last applied
 * seq, takesLive() fills the buffer while the reply is awaited, attached() takes the reply into
 * the model, and finishReplay() compares the promised seq with what has arrived. The buffer is
 * closed by applyReplay(), reached from the target event, the grace timer or a failed attach.
 */
#include "chat/session/ChatAttacher.h"

#include "chat/session/HistoryPager.h"
#include "chat/session/PendingQueue.h"
#include "chat/session/SessionConnection.h"
#include "chat/session/SessionModel.h"
#include "connection/wire/DaemonMethods.h"
#include "servers/ConnectionErrors.h"

#include <QPointer>

#include <algorithm>

namespace {
const QString lightFrom = QStringLiteral("0.6.1");
} // namespace

ChatAttacher::ChatAttacher(SessionModel &model) : m_model(model) {}

ChatAttacher::~ChatAttacher()
{
    // The grace holds the model weakly; cancelling it only ends its wait early.
    if (replayGrace)
        replayGrace->cancel();
}

bool ChatAttacher::takesLive(const EventEnvelope &envelope)
{
    if (reattachPending)
        return true;
    if (!replay)
        return false;
    replay->append(envelope);
    // With replayedTo at 120, event 120 or a later one closes the replay at once. Until the reply
    // has set a target, events just collect.
    if (replayedTo && envelope.seq >= *replayedTo)
        applyReplay();
    return true;
}

QCoro::Task<void> ChatAttacher::attach()
{
    if (m_model.isDraft())
        co_return;
    QPointer<SessionModel> self(&m_model);
    const auto &state = m_model.state;
    reattachPending = false;
    m_model.flushStreamed();
    // A buffer left open by an earlier attach is kept with its events. Its target and grace are
    // dropped below, since the old timer would close the new replay too early.
    if (!replay)
        replay = QList<EventEnvelope>();
    replayedTo.reset();
    if (replayGrace) {
        replayGrace->cancel();
        replayGrace.reset();
    }
    DaemonMethods::SessionAttach::Params params{state.info.id, state.lastSeq, std::nullopt, std::nullopt};
    if (m_model.daemonAtLeast(lightFrom)) {
        m_model.history().keepsEvents = true;
        params.light = true;
        // A tail is asked for when nothing has been applied yet; otherwise the attach continues
        // from lastSeq. sentTail remembers the choice, because attached() reads the reply's
        // earlier and firstSeq on that path alone.
        if (state.lastSeq == 0)
            params.tail = SessionModel::tailEvents;
    }
    const bool sentTail = params.tail.has_value();
    const QString method = QString::fromLatin1(DaemonMethods::SessionAttach::name);
    const QJsonObject json = params.toJson();
    QByteArray text;
    std::exception_ptr failure;
    try {
        QPointer<SessionConnection> link = m_model.connection;
        if (!link)
            throw CoreError::notConnected();
        text = co_await link->send(method, json);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!failure)
        failure = attached(text, sentTail);
    // Failures of the send and of the decoding meet here. Closing the replay applies the events
    // that did arrive; left open, it would make takesLive() hold back later events as well.
    if (failure) {
        applyReplay();
        m_model.setIsAttached(false);
        m_model.setProblem(describeConnectionError(failure));
        co_return;
    }
    startTask("attach follow-up", [self](TaskHandle) -> QCoro::Task<void> {
        try {
            co_await sleep(seconds(1));
        } catch (const TaskCancelled &) {
            // A cancelled wait goes on to the follow-up all the same.
        }
        if (!self)
            co_return;
        self->pendingQueue().returnStranded();
        co_await self->pendingQueue().sendHeld();
    });
}

std::exception_ptr ChatAttacher::attached(const QByteArray &text, bool sentTail)
{
    AttachReply reply;
    try {
        reply = decodeReply<DaemonMethods::SessionAttach>(text);
    } catch (...) {
        return std::current_exception();
    }
    auto &state = m_model.state;
    auto session = reply.session;
    // The known seq must not go backwards: a reply that says 90 against a known 95 keeps 95.
    session.lastSeq = std::max(session.lastSeq, state.info.lastSeq);
    state.info = session;
    m_model.republish();
    if (m_model.connection)
        m_model.connection->replaceSession(state.info);
    m_model.setIsAttached(true);
    m_model.setProblem(std::nullopt);
    if (sentTail) {
        m_model.setHasEarlier(reply.earlier.value_or(false));
        m_model.history().firstSeq = reply.firstSeq;
    }
    finishReplay(reply.replayedTo);
    return nullptr;
}

void ChatAttacher::finishReplay(qint64 to)
{
    if (!replay)
        return;
    // With 100 applied, 112 last in the buffer and a target of 112, the batch runs now. A target
    // of 120 starts the grace instead, and takesLive() ends it sooner if event 120 comes.
    qint64 reached = m_model.state.lastSeq;
    if (!replay->isEmpty())
        reached = std::max(reached, replay->constLast().seq);
    if (reached >= to) {
        applyReplay();
        return;
    }
    replayedTo = to;
    QPointer<SessionModel> self(&m_model);
    replayGrace = startTask("replay grace", [self](TaskHandle handle) -> QCoro::Task<void> {
        co_await sleep(seconds(1), handle); // a cancelled wait applies nothing
        if (self)
            self->attacher().applyReplay();
    });
}

void ChatAttacher::applyReplay()
{
    if (replayGrace) {
        replayGrace->cancel();
        replayGrace.reset();
    }
    replayedTo.reset();
    if (!replay)
        return;
    // Taken out before the events are applied, so takesLive() sees no open replay while the batch
    // runs.
    auto buffered = std::exchange(replay, std::nullopt);
    // In sequence order: a live event the daemon sent while the attach was on its way arrives
    // ahead of the older events the attach replays, and applied first it would make them look
    // applied already.
    std::stable_sort(buffered->begin(), buffered->end(),
                     [](const EventEnvelope &a, const EventEnvelope &b) { return a.seq < b.seq; });
    replaying = true;
    // A depth rather than a flag: inside an outer batch the count doesn't return to 0 here, and
    // publishing is left to that batch.
    ++m_model.batchDepth;
    for (const auto &envelope : *buffered) {
        // lastSeq is read afresh for each event, so one at or below it by then is skipped as
        // already applied.
        if (envelope.seq > m_model.state.lastSeq)
            m_model.handle(envelope);
    }
    if (--m_model.batchDepth == 0)
        m_model.publish();
    replaying = false;
    m_model.history().afterReplay();
}

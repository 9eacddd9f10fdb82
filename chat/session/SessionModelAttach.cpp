// Attaching a chat, applying what the daemon replays, paging older history and fetching the
// whole form of an event.

#include "chat/session/SessionModel.h"

#include "core/Log.h"
#include "daemon/wire/DaemonMethods.h"
#include "servers/ConnectionErrors.h"

#include <algorithm>
#include <limits>

namespace {
// Daemons from this version on are asked for a light attach, and for a tail when the chat holds no
// events yet; older ones get neither field.
const QString lightFrom = QStringLiteral("0.6.1");

EventEnvelope envelopeOf(const QString &sessionId, const StoredEvent &stored)
{
    return EventEnvelope{sessionId, stored.seq, stored.at, stored.event};
}

// Sleeps on the app clock; a cancelled wait goes on the same way.
QCoro::Task<void> pause(Duration duration)
{
    try {
        co_await sleep(duration);
    } catch (const TaskCancelled &) {
    }
}
} // namespace

// Opens a replay buffer, sends the attach request from the state's last seq, and lets attached()
// take the reply in. A failed send and an unreadable reply both end up in `failure` and share one
// path, so nothing is thrown to the caller.
QCoro::Task<void> SessionModel::attach()
{
    if (m_isDraft)
        co_return;
    QPointer<SessionModel> self(this);
    reattachPending = false;
    // Has to come before the params are built: they read state.lastSeq, which should already count
    // the streamed events still waiting.
    flushStreamed();
    // A buffer left from an earlier attach is kept, with the events already in it.
    if (!replay)
        replay = QList<EventEnvelope>();
    replayedTo.reset();
    // A grace timer of the previous attach would otherwise fire during this one and apply the new
    // buffer too early.
    if (replayGrace) {
        replayGrace->cancel();
        replayGrace.reset();
    }
    DaemonMethods::SessionAttach::Params params{state.info.id, state.lastSeq, std::nullopt, std::nullopt};
    if (daemonAtLeast(lightFrom)) {
        keepsEvents = true;
        params.light = true;
        if (state.lastSeq == 0)
            params.tail = tailEvents;
    }
    // Remembered for the reply, because only an attach that asked for a tail may reset where
    // paging stands.
    const bool sentTail = params.tail.has_value();
    const QString method = QString::fromLatin1(DaemonMethods::SessionAttach::name);
    const QJsonObject json = params.toJson();
    QByteArray text;
    std::exception_ptr failure;
    try {
        QPointer<SessionConnection> link = connection;
        if (!link)
            throw CoreError::notConnected();
        text = co_await link->send(method, json);
    } catch (...) {
        failure = std::current_exception();
    }
    // The model can be destroyed while the request is under way; from here on no member may be
    // touched unless `self` is still set.
    if (!self)
        co_return;
    if (!failure)
        failure = attached(text, sentTail);
    if (failure) {
        // The attach will not complete this replay, so what the buffer holds is applied now
        // instead of being left waiting.
        applyReplay();
        setIsAttached(false);
        setProblem(describeConnectionError(failure));
        co_return;
    }
    startTask("attach follow-up", [self](TaskHandle) -> QCoro::Task<void> {
        co_await pause(seconds(1));
        if (!self)
            co_return;
        self->returnStranded();
        co_await self->sendHeld();
    });
}

// Takes a successful attach reply into the model. Returns the decoding error, or null when the
// chat is attached; an unreadable reply leaves the state as it was.
std::exception_ptr SessionModel::attached(const QByteArray &text, bool sentTail)
{
    AttachReply reply;
    try {
        reply = decodeReply<DaemonMethods::SessionAttach>(text);
    } catch (...) {
        return std::current_exception();
    }
    auto session = reply.session;
    // The last seq never goes back: with 120 known here and 118 in the reply, 120 stays.
    session.lastSeq = std::max(session.lastSeq, state.info.lastSeq);
    state.info = session;
    if (batchDepth == 0)
        publish();
    if (connection)
        connection->replaceSession(state.info);
    setIsAttached(true);
    setProblem(std::nullopt);
    // On a later attach the chat may have paged far back already; hasEarlier and firstSeq then
    // keep describing the oldest event loaded.
    if (sentTail) {
        setHasEarlier(reply.earlier.value_or(false));
        firstSeq = reply.firstSeq;
    }
    finishReplay(reply.replayedTo);
    return nullptr;
}

// Ends the replay once the events up to `to` are here, counting both the state and the buffer.
// With the state at 40 and the buffer ending at 55, `to` = 55 applies at once, while `to` = 60
// waits up to a second for the rest and then applies what came.
void SessionModel::finishReplay(qint64 to)
{
    if (!replay)
        return;
    qint64 reached = state.lastSeq;
    if (!replay->isEmpty())
        reached = std::max(reached, replay->constLast().seq);
    if (reached >= to) {
        applyReplay();
        return;
    }
    replayedTo = to;
    QPointer<SessionModel> self(this);
    replayGrace = startTask("replay grace", [self](TaskHandle handle) -> QCoro::Task<void> {
        co_await sleep(seconds(1), handle); // a cancelled wait applies nothing
        if (self)
            self->applyReplay();
    });
}

// Whether paging back can still reach the reader's saved place. With firstSeq 301 a place at seq
// 120 is earlier; once a page has brought firstSeq to 101 it is not. Without a firstSeq the
// comparison is against 0, so no positive seq counts as earlier.
bool SessionModel::placeIsEarlier() const
{
    return place && m_hasEarlier && !state.rowOfItem.contains(place->rowID) && place->seq
        && *place->seq < firstSeq.value_or(0);
}

// Whether the daemon counts open approvals or questions of which the loaded events show none. One
// loaded item of a kind is enough: with three approvals counted and one shown, that kind no longer
// asks for paging. A missing question count is taken as none.
bool SessionModel::pendingNotLoaded() const
{
    if (!m_hasEarlier)
        return false;
    const auto &info = state.info;
    return (info.pendingApprovals > 0 && state.openApprovals().isEmpty())
        || (info.pendingQuestions && *info.pendingQuestions > 0 && state.openQuestions().isEmpty());
}

// Pages back to the reader's place first, then to open approvals and questions. The page limit
// bounds the work, and awaitingHistory is cleared at the end even if the place was not found.
QCoro::Task<void> SessionModel::catchUp()
{
    QPointer<SessionModel> self(this);
    for (int pass = 0; pass < catchUpPages && self && placeIsEarlier(); ++pass) {
        if (!co_await loadEarlier())
            break;
    }
    if (self)
        co_await findPending();
    if (self)
        setAwaitingHistory(false);
}

QCoro::Task<void> SessionModel::findPending()
{
    QPointer<SessionModel> self(this);
    for (int pass = 0; pass < findPasses && self; ++pass) {
        if (!pendingNotLoaded())
            break;
        // After three passes the chat no longer waits for its history; findingPending tells the
        // views that the search goes on.
        if (pass == 3) {
            setFindingPending(true);
            setAwaitingHistory(false);
        }
        // loadEarlier returns false at once while another load runs, which would end this search,
        // so that load is waited out first.
        while (self && m_loadingEarlier)
            co_await pause(seconds(0.02));
        // Checked again because the load just waited for may have brought the missing item.
        if (!self || !pendingNotLoaded())
            break;
        if (!co_await loadEarlier())
            break;
    }
    if (self)
        setFindingPending(false);
}

QCoro::Task<bool> SessionModel::loadEarlier()
{
    if (!m_hasEarlier || m_loadingEarlier || !firstSeq)
        co_return false;
    QPointer<SessionModel> self(this);
    // Set before the request suspends, so that a second call meanwhile returns false instead of
    // asking for the same page.
    setLoadingEarlier(true);
    const qint64 beforeSeq = *firstSeq;
    const QString chatID = state.info.id;
    HistoryReply reply;
    try {
        QPointer<SessionConnection> link = connection;
        if (!link)
            throw CoreError::notConnected();
        const DaemonMethods::SessionHistory::Params params{chatID, beforeSeq, historyPage, true};
        const auto text =
            co_await link->send(QString::fromLatin1(DaemonMethods::SessionHistory::name), params.toJson());
        reply = decodeReply<DaemonMethods::SessionHistory>(text);
    } catch (...) {
        const auto error = std::current_exception();
        qCInfo(lcChat).noquote() << "session.history failed:" << describeConnectionError(error);
        if (self)
            setLoadingEarlier(false);
        co_return false;
    }
    if (!self)
        co_return false;
    // The next page is asked for by firstSeq, so without one there is nothing to page from,
    // whatever `earlier` says.
    setHasEarlier(reply.earlier && reply.firstSeq.has_value());
    if (reply.firstSeq)
        firstSeq = reply.firstSeq;
    QList<EventEnvelope> page;
    page.reserve(reply.events.size());
    for (const auto &stored : reply.events) {
        if (stored.seq < beforeSeq)
            page.append(envelopeOf(chatID, stored));
    }
    if (!page.isEmpty())
        applyHistory(page);
    setLoadingEarlier(false);
    // False also for a reply without older events, which stops the paging loops of catchUp and
    // findPending.
    co_return !page.isEmpty();
}

void SessionModel::applyHistory(const QList<EventEnvelope> &page)
{
    flushStreamed();
    // The page's events that the state takes, in increasing seq, below the events held: an
    // event the chat already holds is not applied a second time.
    QList<EventEnvelope> older;
    older.reserve(page.size());
    // With no events held there is no upper bound, and every seq of the page is below it.
    const qint64 below = events.isEmpty() ? std::numeric_limits<qint64>::max() : events.constFirst().seq;
    for (const auto &envelope : page) {
        const qint64 after = older.isEmpty() ? 0 : older.constLast().seq;
        if (envelope.seq < below && envelope.seq > after && SessionState::isWellFormed(envelope))
            older.append(envelope);
    }

    int added = 0;
    if (!older.isEmpty()) {
        // The row that was first is the marker for counting: if it sits at index 37 after the page
        // went in, 37 rows were added. If its id is gone, the growth in row count is used, never
        // below zero.
        const std::optional<QString> formerFirst =
            state.rows.isEmpty() ? std::nullopt : std::optional<QString>(state.rows.constFirst().id());
        const int formerRows = int(state.rows.size());
        const int formerLiveStart = state.liveStart;
        // The published rows can be changed at the front only while they show the state as it is.
        const bool current = batchDepth == 0
            && publishedRows == PublishedRows{state.generation, state.settledRevision}
            && m_settledRows.size() == state.liveStart && m_liveRows.size() == state.rows.size() - state.liveStart;

        // The state takes the page while `events` still holds only the former events; the page
        // joins them afterwards, when `older` can be moved away.
        const auto done = state.prepend(older, events);
        events.prepend(std::move(older));

        if (formerFirst) {
            if (const auto found = state.rowOfItem.find(*formerFirst))
                added = found->row;
            else
                added = std::max(0, int(state.rows.size()) - formerRows);
        }
        if (current && !done.whole)
            publishPrepended(done, formerLiveStart);
    }
    m_earlierRows += added;
    Q_EMIT earlierRowsChanged(); // told even when nothing was added above
    if (batchDepth == 0)
        publish();
}

// Starts at most one fetch for an event. The seq stays in askedWhole after a success, and
// fetchEvent removes it after a failure so that it can be asked for again.
void SessionModel::askWhole(qint64 seq)
{
    if (askedWhole.contains(seq))
        return;
    askedWhole.insert(seq);
    QPointer<SessionModel> self(this);
    startTask("whole event", [self, seq](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->fetchEvent(seq);
    });
}

QCoro::Task<void> SessionModel::fetchEvent(qint64 seq)
{
    QPointer<SessionModel> self(this);
    askedWhole.insert(seq);
    // Changed as a copy, so that the setter sees a difference from the current set and notifies.
    auto loading = m_loadingWhole;
    loading.insert(seq);
    setLoadingWhole(loading);
    const QString chatID = state.info.id;
    StoredEvent stored;
    try {
        QPointer<SessionConnection> link = connection;
        if (!link)
            throw CoreError::notConnected();
        const DaemonMethods::SessionEventFetch::Params params{chatID, seq};
        const auto text =
            co_await link->send(QString::fromLatin1(DaemonMethods::SessionEventFetch::name), params.toJson());
        stored = decodeReply<DaemonMethods::SessionEventFetch>(text);
    } catch (...) {
        const auto error = std::current_exception();
        qCInfo(lcChat).noquote() << "session.event failed:" << describeConnectionError(error);
        if (!self)
            co_return;
        askedWhole.remove(seq);
        auto left = m_loadingWhole;
        left.remove(seq);
        setLoadingWhole(left);
        co_return;
    }
    if (!self)
        co_return;
    const auto whole = envelopeOf(chatID, stored);
    events.replace(whole); // so that a later rebuild keeps the whole form
    state.applyWhole(whole);
    if (batchDepth == 0)
        publish();
    // Read afresh instead of reusing `loading`, as other fetches may have started or ended during
    // the wait.
    auto left = m_loadingWhole;
    left.remove(seq);
    setLoadingWhole(left);
}

// Decides whether a chat still awaiting its history can be shown as it is, or must first page back
// in a task of its own, at whose end catchUp clears awaitingHistory.
void SessionModel::afterReplay()
{
    if (!m_awaitingHistory)
        return;
    if (!placeIsEarlier() && !pendingNotLoaded()) {
        setAwaitingHistory(false);
        return;
    }
    QPointer<SessionModel> self(this);
    startTask("history catch-up", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->catchUp();
    });
}

/*
 * Loads older chat events from the daemon and merges them in front of the state the session model
 * holds, and swaps single events for their whole form. After a replay, afterReplay either ends the
 * wait for history or starts catchUp, which pages back to the reader's place and then lets
 * findPending look further. Both loop over loadEarlier, which makes the request and hands the page
 * to applyHistory; firstSeq and the kept events tell where the next page must end. The model can
 * be destroyed while a request is out, so coroutines hold a guarded pointer and test it after a
 * wait before touching members.
 */
#include "chat/session/HistoryPager.h"

#include "chat/session/SessionConnection.h"
#include "chat/session/SessionModel.h"
#include "core/Log.h"
#include "connection/wire/DaemonMethods.h"
#include "servers/ConnectionErrors.h"

#include <QPointer>

#include <algorithm>
#include <limits>

namespace {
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
        // Only the wait ends early.
    }
}
} // namespace

HistoryPager::HistoryPager(SessionModel &model) : m_model(model) {}

HistoryPager::~HistoryPager() = default;

void HistoryPager::keep(const EventEnvelope &envelope)
{
    if (keepsEvents)
        events.append(envelope);
}

void HistoryPager::afterReplay()
{
    if (!m_model.awaitingHistory())
        return;
    // With nothing to look for, the wait ends at once. Otherwise awaitingHistory stays set until
    // the task started below clears it.
    if (!placeIsEarlier() && !pendingNotLoaded()) {
        m_model.setAwaitingHistory(false);
        return;
    }
    QPointer<SessionModel> self(&m_model);
    startTask("history catch-up", [self](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->history().catchUp();
    });
}

bool HistoryPager::placeIsEarlier() const
{
    const auto &place = m_model.place;
    // A place that is already in a row needs no paging, and one without a seq can't be compared.
    // With the place at seq 40 and firstSeq 100 the result is true; a missing firstSeq counts as
    // 0, so no positive seq lies before it.
    return place && m_model.hasEarlier() && !m_model.state.rowOfItem().contains(place->rowID) && place->seq
        && *place->seq < firstSeq.value_or(0);
}

bool HistoryPager::pendingNotLoaded() const
{
    if (!m_model.hasEarlier())
        return false;
    const auto &state = m_model.state;
    const auto &info = state.info;
    // Each kind counts as not loaded only while the state shows none of it: with two pending
    // approvals and one of them open in the state, the approvals ask for no more pages. A missing
    // pendingQuestions counts as none.
    return (info.pendingApprovals > 0 && state.openApprovals().isEmpty())
        || (info.pendingQuestions && *info.pendingQuestions > 0 && state.openQuestions().isEmpty());
}

QCoro::Task<void> HistoryPager::catchUp()
{
    QPointer<SessionModel> self(&m_model);
    // The pointer is tested before placeIsEarlier, which reads the model. A page that fails or
    // brings nothing ends the loop, so it can't repeat the same request up to the limit.
    for (int pass = 0; pass < SessionModel::catchUpPages && self && placeIsEarlier(); ++pass) {
        if (!co_await loadEarlier())
            break;
    }
    if (self)
        co_await findPending();
    // Reached after a failed load as well, so the wait for history ends on each path on which the
    // model still lives.
    if (self)
        m_model.setAwaitingHistory(false);
}

QCoro::Task<void> HistoryPager::findPending()
{
    QPointer<SessionModel> self(&m_model);
    for (int pass = 0; pass < SessionModel::findPasses && self; ++pass) {
        if (!pendingNotLoaded())
            break;
        // Passes count from 0, so the first three run while the chat still awaits its history. The
        // fourth ends that wait and marks the search as going on instead.
        if (pass == 3) {
            m_model.setFindingPending(true);
            m_model.setAwaitingHistory(false);
        }
        // A load started elsewhere would make loadEarlier return false at once and so end the
        // search. This polls every 20 milliseconds until that load is over.
        while (self && m_model.loadingEarlier())
            co_await pause(seconds(0.02));
        // The load waited for may have brought what was sought, so the condition is tested again
        // before another page is asked for.
        if (!self || !pendingNotLoaded())
            break;
        if (!co_await loadEarlier())
            break;
    }
    if (self)
        m_model.setFindingPending(false);
}

QCoro::Task<bool> HistoryPager::loadEarlier()
{
    // One load at a time: a second would ask for the same page, since firstSeq moves only with the
    // reply. The flag is set before the first suspension, so a call made during the wait is turned
    // away here.
    if (!m_model.hasEarlier() || m_model.loadingEarlier() || !firstSeq)
        co_return false;
    QPointer<SessionModel> self(&m_model);
    m_model.setLoadingEarlier(true);
    // Copied before the wait, so that the filter below uses the same bound as the request.
    const qint64 beforeSeq = *firstSeq;
    const QString chatID = m_model.state.info.id;
    HistoryReply reply;
    try {
        QPointer<SessionConnection> link = m_model.connection;
        if (!link)
            throw CoreError::notConnected();
        const DaemonMethods::SessionHistory::Params params{chatID, beforeSeq, SessionModel::historyPage, true};
        const auto text = co_await link->send(QString::fromLatin1(DaemonMethods::SessionHistory::name), params.toJson());
        reply = decodeReply<DaemonMethods::SessionHistory>(text);
    } catch (...) {
        const auto error = std::current_exception();
        qCInfo(lcChat).noquote() << "session.history failed:" << describeConnectionError(error);
        // Without this the guard at the top would refuse later loads. The false result also stops
        // the loops in catchUp and findPending.
        if (self)
            m_model.setLoadingEarlier(false);
        co_return false;
    }
    if (!self)
        co_return false;
    // A further page needs a seq to end at, so a reply that claims earlier events but names no
    // firstSeq counts as the end of the history.
    m_model.setHasEarlier(reply.earlier && reply.firstSeq.has_value());
    if (reply.firstSeq)
        firstSeq = reply.firstSeq;
    QList<EventEnvelope> page;
    page.reserve(reply.events.size());
    for (const auto &stored : reply.events) {
        // With beforeSeq 100, a reply holding 98, 99 and 100 leaves 98 and 99.
        if (stored.seq < beforeSeq)
            page.append(envelopeOf(chatID, stored));
    }
    if (!page.isEmpty())
        applyHistory(page);
    m_model.setLoadingEarlier(false);
    // An empty page gives false even when hasEarlier is still set, which ends the callers' loops.
    co_return !page.isEmpty();
}

void HistoryPager::applyHistory(const QList<EventEnvelope> &page)
{
    m_model.flushStreamed();
    auto &state = m_model.state;
    // The page's events that the state takes, in increasing seq, below the events held: an
    // event the chat already holds is not applied a second time.
    QList<EventEnvelope> older;
    older.reserve(page.size());
    // With held events starting at seq 50, a page of 47, 48, 48, 50 leaves 47 and 48: the second
    // 48 is not above the last one taken, and 50 is not below the bound. With no events held there
    // is no upper bound.
    const qint64 below = events.isEmpty() ? std::numeric_limits<qint64>::max() : events.constFirst().seq;
    for (const auto &envelope : page) {
        const qint64 after = older.isEmpty() ? 0 : older.constLast().seq;
        if (envelope.seq < below && envelope.seq > after && SessionState::isWellFormed(envelope))
            older.append(envelope);
    }

    int added = 0;
    if (!older.isEmpty()) {
        // The id of the top row is copied before the rows change. Where it stands afterwards is
        // the number of rows put above it: found at row 12, it gives 12. If it can't be found, the
        // growth in row count serves instead, such as 40 rows becoming 52.
        const std::optional<QString> formerFirst = state.rows.isEmpty() ? std::nullopt
                                                                        : std::optional<QString>(state.rows.constFirst().id());
        const int formerRows = int(state.rows.size());
        const int formerLiveStart = state.liveStart;
        // The published rows can be changed at the front only while they show the state as it is.
        const bool current = m_model.publishesCurrentRows();

        // The state is given the page and the held events separately, so the log takes the page in
        // only afterwards. That second step moves the list, and older must not be read after it.
        const auto done = state.prepend(older, events);
        events.prepend(std::move(older));

        if (formerFirst) {
            if (const auto found = state.rowOfItem().find(*formerFirst))
                added = found->row;
            else
                added = std::max(0, int(state.rows.size()) - formerRows);
        }
        if (current && !done.whole)
            m_model.publishPrepended(done, formerLiveStart);
    }
    // Told even when nothing was added above.
    const int earlier = m_model.earlierRows() + added;
    if (earlier == m_model.earlierRows())
        Q_EMIT m_model.earlierRowsChanged();
    else
        m_model.setEarlierRows(earlier);
    m_model.republish();
}

void HistoryPager::askWhole(qint64 seq)
{
    if (askedWhole.contains(seq))
        return;
    // Marked before the task runs, so that repeated calls start one fetch. A seq fetched with
    // success stays marked; a failed one is unmarked in fetchEvent and can be asked for again.
    askedWhole.insert(seq);
    QPointer<SessionModel> self(&m_model);
    startTask("whole event", [self, seq](TaskHandle) -> QCoro::Task<void> {
        if (self)
            co_await self->history().fetchEvent(seq);
    });
}

QCoro::Task<void> HistoryPager::fetchEvent(qint64 seq)
{
    QPointer<SessionModel> self(&m_model);
    // Marked here too, because fetchEvent is also called directly, as when a message is sent
    // again.
    askedWhole.insert(seq);
    auto loading = m_model.loadingWhole();
    loading.insert(seq);
    m_model.setLoadingWhole(loading);
    const QString chatID = m_model.state.info.id;
    StoredEvent stored;
    try {
        QPointer<SessionConnection> link = m_model.connection;
        if (!link)
            throw CoreError::notConnected();
        const DaemonMethods::SessionEventFetch::Params params{chatID, seq};
        const auto text = co_await link->send(QString::fromLatin1(DaemonMethods::SessionEventFetch::name), params.toJson());
        stored = decodeReply<DaemonMethods::SessionEventFetch>(text);
    } catch (...) {
        const auto error = std::current_exception();
        qCInfo(lcChat).noquote() << "session.event failed:" << describeConnectionError(error);
        if (!self)
            co_return;
        askedWhole.remove(seq);
        auto left = m_model.loadingWhole();
        left.remove(seq);
        m_model.setLoadingWhole(left);
        co_return;
    }
    if (!self)
        co_return;
    const auto whole = envelopeOf(chatID, stored);
    events.replace(whole); // so that a later rebuild keeps the whole form
    m_model.state.applyWhole(whole);
    m_model.republish();
    // The set is read anew, since other fetches may have changed it during the wait: if 9 joined
    // while 7 was loading, writing back the earlier copy would lose 9.
    auto left = m_model.loadingWhole();
    left.remove(seq);
    m_model.setLoadingWhole(left);
}

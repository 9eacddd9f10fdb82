// HistoryPager: a chat's older history, loaded a page at a time, and events fetched whole.
#pragma once

#include "chat/session/EventLog.h"

#include <QList>
#include <QSet>
#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <optional>

class SessionModel;

// A chat first attached with a tail of its events holds only its newest ones: older ones come a
// page at a time, at the reader's request, to reach the place the reader left the chat, or to
// find the approvals and questions still open. Events the daemon sent in light form are fetched
// whole on request. The events the chat holds are kept in order, so that a page put in front can
// rebuild the state from them.
class HistoryPager {
public:
    explicit HistoryPager(SessionModel &model);
    // Out of line, so that the kept events are destroyed here and not in every owner's file.
    ~HistoryPager();
    Q_DISABLE_COPY_MOVE(HistoryPager)

    // The seq of the oldest event held, when the attach sent only a tail.
    std::optional<qint64> firstSeq;
    // The events the state holds, in increasing seq, while keepsEvents (set by a light attach).
    EventLog events;
    bool keepsEvents = false;
    // Seqs of the events asked for in whole form.
    QSet<qint64> askedWhole;

    // Keeps an event the state takes, while events are kept.
    void keep(const EventEnvelope &envelope);
    // After a replay of a newly opened chat: the catch-up, or the end of the wait for history.
    void afterReplay();
    // Whether the reader's place lies before the oldest event held.
    bool placeIsEarlier() const;
    // Whether the chat has open approvals or questions that the events held do not show.
    bool pendingNotLoaded() const;
    // Loads pages until the reader's place is held, then looks for open approvals and questions.
    QCoro::Task<void> catchUp();
    QCoro::Task<void> findPending();
    // Loads one page of older events; true when it added any.
    QCoro::Task<bool> loadEarlier();
    // Puts a page of older events in front of the state.
    void applyHistory(const QList<EventEnvelope> &page);
    // Fetches the whole form of an event once, in the background.
    void askWhole(qint64 seq);
    QCoro::Task<void> fetchEvent(qint64 seq);

private:
    SessionModel &m_model;
};

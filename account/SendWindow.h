#pragma once

// A step's changes in flight together, up to `mostInFlight` of them: a run that sends many pays
// a round trip for each window of changes instead of one for each. The account takes changes of
// different items in any order: each item's version is inside its seal, and the requests'
// counters stay within the service's window (63 below the highest) at this many. Two changes of
// one item never fly together: the second waits until every change before it came back.
// Every change added is sent, or has failed, by the time `finish` returns; the first failure is
// thrown there, or from the next `add`, once the rest in flight came back.

#include "account/SyncService.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSet>
#include <QString>

#include <deque>
#include <exception>
#include <memory>
#include <utility>

class SendWindow {
public:
    SendWindow(QPointer<SyncService> sync, std::shared_ptr<SyncAccount> account);

    QCoro::Task<void> add(SyncChange change, SyncKind kind, QString id);
    QCoro::Task<void> finish();

    static constexpr size_t mostInFlight = 16;

private:
    QCoro::Task<void> settleOldest();
    void throwIfFailed() const;

    QPointer<SyncService> m_sync;
    std::shared_ptr<SyncAccount> m_account;
    std::deque<QCoro::Task<void>> m_flying;
    std::shared_ptr<std::exception_ptr> m_failure = std::make_shared<std::exception_ptr>();
    QSet<std::pair<QString, QString>> m_items; // (kind text, id) sent since the window was last empty
};

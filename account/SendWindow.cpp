/*
 * Runs sends side by side as a queue of tasks: `add` appends at the back, and `settleOldest`
 * awaits from the front. A failure is stored in a shared slot and rethrown only once the queue is
 * drained. The slot is never reset, so after a failure each later `add` or `finish` throws again.
 */
#include "account/SendWindow.h"

#include "account/SyncSteps.h"

namespace {

// One change, its failure kept (the first only) instead of thrown.
QCoro::Task<void> sendKeepingFailure(std::shared_ptr<std::exception_ptr> failure, QPointer<SyncService> sync, SyncChange change,
                                     SyncKind kind, QString id, std::shared_ptr<SyncAccount> account)
{
    try {
        co_await sync_steps::send(std::move(sync), std::move(change), kind, std::move(id), std::move(account));
    } catch (...) {
        if (!*failure)
            *failure = std::current_exception();
    }
}

} // namespace

SendWindow::SendWindow(QPointer<SyncService> sync, std::shared_ptr<SyncAccount> account)
    : m_sync(std::move(sync)), m_account(std::move(account))
{}

QCoro::Task<void> SendWindow::add(SyncChange change, SyncKind kind, QString id)
{
    std::pair<QString, QString> item{kindText(kind), id};
    if (m_items.contains(item) || *m_failure)
        co_await finish();
    while (m_flying.size() >= mostInFlight)
        co_await settleOldest();
    // Waiting for room may have brought in a failure; `finish` then throws and this change is not
    // sent.
    if (*m_failure)
        co_await finish();
    if (m_flying.empty())
        m_items.clear();
    m_items.insert(std::move(item));
    // A QCoro task starts running when it is called, so storing it without awaiting puts it in
    // flight.
    m_flying.push_back(sendKeepingFailure(m_failure, m_sync, std::move(change), kind, std::move(id), m_account));
}

QCoro::Task<void> SendWindow::finish()
{
    while (!m_flying.empty())
        co_await settleOldest();
    m_items.clear();
    throwIfFailed();
}

QCoro::Task<void> SendWindow::settleOldest()
{
    QCoro::Task<void> oldest = std::move(m_flying.front());
    m_flying.pop_front();
    co_await std::move(oldest);
}

void SendWindow::throwIfFailed() const
{
    if (*m_failure)
        std::rethrow_exception(*m_failure);
}

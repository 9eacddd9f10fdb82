/*
 * Tracks one transfer on the main thread while its copy reports from other threads. Each report is
 * handed over as an update that signals what changed, and its answer comes from the stop flag.
 * Stopping only raises that flag; the state changes later, when the run ends the transfer.
 */
#include "files/Transfer.h"

#include "core/Async.h"
#include "core/Clock.h"

TransferProgress::TransferProgress(Transfer *transfer) : m_transfer(transfer) {}

bool TransferProgress::report(quint64 done, quint64 total, const QString &file)
{
    // The transfer is touched on the main thread only, and only while it still exists.
    QPointer<Transfer> transfer = m_transfer;
    async_detail::onMainThread([transfer, done, total, file] {
        if (transfer)
            transfer->update(done, total, file);
    });
    return !isStopped();
}

void TransferProgress::stop()
{
    const std::lock_guard guard(lock);
    stopped = true;
}

bool TransferProgress::isStopped()
{
    const std::lock_guard guard(lock);
    return stopped;
}

Transfer::Transfer(QString title, bool isMove, QObject *parent)
    : QObject(parent),
      m_id(QUuid::createUuid()),
      m_title(std::move(title)),
      m_isMove(isMove),
      m_startedAt(Clock::current().now()),
      m_progress(std::make_shared<TransferProgress>(this))
{}

void Transfer::setDownloaded(const QUrl &file)
{
    if (m_downloaded == file)
        return;
    m_downloaded = file;
    Q_EMIT downloadedChanged();
}

double Transfer::fraction() const
{
    if (m_total == 0)
        return 0;
    // 120 bytes done of an expected 100 would give 1.2, so the result is held at 1.
    return std::min(1.0, double(m_done) / double(m_total));
}

double Transfer::rate() const
{
    const Date end = m_finishedAt.value_or(Clock::current().now());
    const double elapsed = end.secondsSince(m_startedAt);
    // 5,000,000 bytes in 2 seconds give 2,500,000; after 0.4 seconds the answer is still 0, which
    // also keeps a zero span out of the division.
    return elapsed > 0.5 ? double(m_done) / elapsed : 0;
}

void Transfer::update(quint64 done, quint64 total, const QString &file)
{
    if (m_done != done) {
        m_done = done;
        Q_EMIT doneChanged();
    }
    if (m_total != total) {
        m_total = total;
        Q_EMIT totalChanged();
        // fraction is announced through doneChanged, so a new total must send it too, even when
        // the byte count stood still.
        Q_EMIT doneChanged();
    }
    if (m_file != file) {
        m_file = file;
        Q_EMIT fileChanged();
    }
}

void Transfer::finish(State state, const QString &message)
{
    // Set before the early return, so the end time is recorded even when state and message stay
    // the same.
    m_finishedAt = Clock::current().now();
    if (m_state == state && m_message == message)
        return;
    m_state = state;
    m_message = message;
    Q_EMIT stateChanged();
}

void Transfer::stop()
{
    m_progress->stop();
}

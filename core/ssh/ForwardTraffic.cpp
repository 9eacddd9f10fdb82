#include "core/ssh/ForwardTraffic.h"

ForwardTraffic::ForwardTraffic(quint16 port)
{
    m_status.running = true;
    m_status.port = port;
    m_status.version = 1;
}

ForwardStatus ForwardTraffic::status() const
{
    std::lock_guard guard(m_lock);
    ForwardStatus out = m_status;
    out.bytesSent = m_sent.load(std::memory_order_relaxed);
    out.bytesReceived = m_received.load(std::memory_order_relaxed);
    return out;
}

Promise<ForwardStatus> ForwardTraffic::changeAfter(qint64 after)
{
    Promise<ForwardStatus> promise;
    {
        std::lock_guard guard(m_lock);
        if (m_status.version == after) {
            m_waiters.emplace_back(after, promise);
            return promise;
        }
    }
    promise.fulfil(status());
    return promise;
}

void ForwardTraffic::bump(std::unique_lock<std::mutex> &lock)
{
    ++m_status.version;
    auto waiters = std::exchange(m_waiters, {});
    lock.unlock();
    const ForwardStatus now = status();
    for (auto &waiter : waiters)
        waiter.second.fulfil(now);
}

void ForwardTraffic::connectionOpened()
{
    std::lock_guard guard(m_lock);
    ++m_status.openConnections;
    ++m_status.totalConnections;
}

void ForwardTraffic::connectionClosed()
{
    std::lock_guard guard(m_lock);
    if (m_status.openConnections > 0)
        --m_status.openConnections;
}

void ForwardTraffic::setProblem(std::optional<QString> problem)
{
    std::unique_lock lock(m_lock);
    if (!m_status.running || m_status.problem == problem)
        return;
    m_status.problem = std::move(problem);
    bump(lock);
}

void ForwardTraffic::end(std::optional<QString> why)
{
    {
        std::unique_lock lock(m_lock);
        if (!m_status.running)
            return;
        m_status.running = false;
        if (why)
            m_status.problem = std::move(why);
        bump(lock);
    }
    m_stopped.fulfil();
}

bool ForwardTraffic::ended() const
{
    std::lock_guard guard(m_lock);
    return !m_status.running;
}

void ForwardTraffic::requestStop()
{
    m_stopRequested.store(true);
}

#include "core/ssh/LibsshPortForward.h"

#include "core/ssh/SshIo.h"

namespace {
// Coroutines of their own that hold the shared state, never the handle: a watcher waiting on a
// forward does not keep it alive.
QCoro::Task<ForwardStatus> forwardStatusWhenChanged(Promise<ForwardStatus> change, std::shared_ptr<ForwardTraffic> traffic)
{
    try {
        co_return co_await std::move(change);
    } catch (const TaskCancelled &) {
        co_return traffic->status();
    }
}

QCoro::Task<void> forwardWhenStopped(Promise<void> stopped)
{
    try {
        co_await std::move(stopped);
    } catch (const TaskCancelled &) {
        // The session went without a word about this forward: it is no longer listening either.
    }
}
} // namespace

LibsshPortForward::LibsshPortForward(std::weak_ptr<SshIo> io, std::shared_ptr<ForwardTraffic> traffic)
    : m_io(std::move(io)), m_traffic(std::move(traffic))
{}

LibsshPortForward::~LibsshPortForward()
{
    requestStop();
}

ForwardStatus LibsshPortForward::status() const
{
    return m_traffic->status();
}

QCoro::Task<ForwardStatus> LibsshPortForward::nextStatus(qint64 after)
{
    return forwardStatusWhenChanged(m_traffic->changeAfter(after), m_traffic);
}

void LibsshPortForward::requestStop()
{
    m_traffic->requestStop();
    const auto io = m_io.lock();
    if (io && io->isAlive())
        io->wake();
    else
        m_traffic->end(std::nullopt); // the session has ended: nothing listens any more
}

QCoro::Task<void> LibsshPortForward::stop()
{
    requestStop();
    return forwardWhenStopped(m_traffic->stopped());
}

/*
 * Queued work runs in order, with at most one slice posted at a time: with a slice of 32, 70 works
 * run as 32, 32 and 6.
 */
#include "service/base/Backlog.h"

namespace svc {

void Backlog::add(std::function<void()> work)
{
    m_work.push_back(std::move(work));
    postSlice();
}

void Backlog::postSlice()
{
    if (m_posted || m_work.empty())
        return;
    m_posted = true;
    m_scheduler.post([this] {
        m_posted = false;
        for (size_t n = 0; n < m_slice && !m_work.empty(); ++n) {
            auto work = std::move(m_work.front());
            m_work.pop_front();
            work();
        }
        postSlice();
    });
}

} // namespace svc

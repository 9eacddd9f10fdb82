/*
 * Queued jobs run on a fixed set of threads, taken in the order added, though with several threads
 * they may overlap or finish out of order.
 */
#include "service/storage/PgCommitter.h"

#include <utility>

namespace svc {

PgCommitter::PgCommitter(size_t threads)
{
    for (size_t i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

PgCommitter::~PgCommitter()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (auto &thread : m_threads)
        thread.join();
}

void PgCommitter::add(std::function<void()> job)
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void PgCommitter::work()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            // Stopping ends a thread only once the queue is empty, so the destructor's join waits
            // for jobs still queued.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs unlocked, so a job may itself call add(); an exception leaving it would terminate
        // the process.
        job();
    }
}

} // namespace svc

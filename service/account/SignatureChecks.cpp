/*
 * Worker threads take jobs from two queues under one mutex and call each job's callback on the
 * worker itself, so a caller that needs its loop has to post back to it. The second queue is
 * served only while the first is empty.
 */
#include "service/account/SignatureChecks.h"

#include "service/account/RequestSigning.h"
#include "service/base/UsableCores.h"

#include <algorithm>

namespace svc {

SignatureChecks::SignatureChecks(unsigned threads)
{
    // One usable core gives 2 - 1 = 1 worker, four give 3, and sixteen give 9 - 1 = 8.
    if (threads == 0)
        threads = std::clamp(usableCores(), 2u, 9u) - 1;
    for (unsigned i = 0; i < threads; ++i)
        m_threads.emplace_back([this] { work(); });
}

SignatureChecks::~SignatureChecks()
{
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
        m_jobs.clear();
        m_laterJobs.clear();
    }
    m_wake.notify_all();
    for (auto &t : m_threads)
        t.join();
}

void SignatureChecks::check(std::string publicKey, std::function<std::string()> text, std::string signature,
                            std::function<void(bool valid)> done, Turn turn)
{
    {
        std::lock_guard lock(m_mutex);
        (turn == Turn::first ? m_jobs : m_laterJobs)
            .push_back({std::move(publicKey), std::move(text), std::move(signature), std::move(done)});
    }
    m_wake.notify_one();
}

void SignatureChecks::work()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty() || !m_laterJobs.empty(); });
            if (m_stop)
                return;
            auto &from = m_jobs.empty() ? m_laterJobs : m_jobs;
            job = std::move(from.front());
            from.pop_front();
        }
        // The lock is released by now, so other workers take jobs while this one builds its text
        // and verifies.
        job.done(signatureValid(job.publicKey, job.text(), job.signature));
    }
}

} // namespace svc

#pragma once

// Threads that commit the turns' transactions, taking them in the order they are given. The store
// uses one: a turn that numbers an account's changes on from an earlier one must reach the
// account's row after it (and a change notice holds a lock to the commit's end anyway, so commits
// that notify are one after another in the database).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace svc {

class PgCommitter {
public:
    explicit PgCommitter(size_t threads);
    // Finishes the jobs given before it ends.
    ~PgCommitter();
    void add(std::function<void()> job);

private:
    void work();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace svc

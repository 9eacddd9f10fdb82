#pragma once

// Work on the loop that may wait behind other work: it runs a slice at a time, each slice in a
// pass of its own, so that whatever reaches the loop in between (a person's request behind a herd
// of devices waiting again at once) runs before the next slice.

#include "service/base/Scheduler.h"

#include <cstddef>
#include <deque>
#include <functional>

namespace svc {

class Backlog {
public:
    Backlog(Scheduler &scheduler, size_t slice) : m_scheduler(scheduler), m_slice(slice) {}

    // Runs `work` on the loop after what was added before it, and after what reaches the loop
    // once the slices before it ran. Called on the loop.
    void add(std::function<void()> work);
    size_t size() const { return m_work.size(); }

private:
    void postSlice();

    Scheduler &m_scheduler;
    const size_t m_slice;
    std::deque<std::function<void()>> m_work;
    bool m_posted = false;
};

} // namespace svc

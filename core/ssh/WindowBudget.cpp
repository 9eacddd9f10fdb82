/*
 * Hands out bytes from one atomic count without a lock; concurrent takers together never get more
 * than was left.
 */
#include "core/ssh/WindowBudget.h"

#include <algorithm>

std::uint64_t WindowBudget::take(std::uint64_t wanted)
{
    std::uint64_t left = m_left.load(std::memory_order_relaxed);
    std::uint64_t taken = 0;
    do {
        // A failed exchange reloads `left`, so the share is worked out anew: with 10 left and 64
        // wanted, 10 are taken.
        taken = std::min(left, wanted);
    } while (taken > 0 && !m_left.compare_exchange_weak(left, left - taken, std::memory_order_relaxed));
    return taken;
}

WindowBudget &WindowBudget::shared()
{
    static WindowBudget budget(64ull * 1024 * 1024);
    return budget;
}

#pragma once

// The receive window that channels may open beyond libssh's default, shared by all of them in
// the process: what a channel takes is what its peer may send it on top of the default before it
// reads, so the sum of it is the most all channels together may come to hold beyond their
// defaults. Thread-safe (every session has an I/O thread of its own).

#include <atomic>
#include <cstdint>

class WindowBudget {
public:
    explicit WindowBudget(std::uint64_t total) : m_left(total) {}

    // Up to `wanted` bytes of what is left, taken; what was taken (none when nothing is left).
    std::uint64_t take(std::uint64_t wanted);
    void give(std::uint64_t bytes) { m_left.fetch_add(bytes, std::memory_order_relaxed); }
    std::uint64_t left() const { return m_left.load(std::memory_order_relaxed); }

    // The one budget of the process's channels: 64 MiB, four windows at their most.
    static WindowBudget &shared();

private:
    std::atomic<std::uint64_t> m_left;
};

#pragma once

// How far a flow's receive window may reopen. The bytes the device's side sends are acknowledged
// as soon as the flow holds them, not only once its channel took them: the sender then goes on
// while the channel catches up. What the flow holds acknowledged but not yet written to its
// channel stays within a bound, so a channel that stops taking bytes stops the sender once the
// bound and the stack's own window are full.

#include <cstddef>
#include <cstdint>

class FlowCredit {
public:
    explicit FlowCredit(std::size_t bound) : m_bound(bound) {}

    // The stack handed over `size` bytes (their window is still shut).
    void received(std::size_t size) { m_received += size; }
    // `size` of the held bytes reached the channel.
    void written(std::size_t size) { m_written += size; }
    // The bytes whose window may reopen now; counted as reopened.
    std::size_t take();

    // Bytes held for the channel, acknowledged or not.
    std::size_t held() const { return std::size_t(m_received - m_written); }
    // Bytes received whose window has not reopened yet.
    std::size_t owed() const { return std::size_t(m_received - m_reopened); }

private:
    std::size_t m_bound;
    std::uint64_t m_received = 0;
    std::uint64_t m_written = 0;
    std::uint64_t m_reopened = 0;
};

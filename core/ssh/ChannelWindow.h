#pragma once

// How far a channel's receive window opens. It starts at libssh's default and grows only as the
// local side takes the channel's bytes: once a round trip's worth of bytes taken shows that the
// window is what holds the peer back, it opens to twice what one round trip carried (the rule
// Linux tunes its receive buffers by), up to a most, the growth drawn from a budget all channels
// share. A thousand channels that carry little keep the default each; the few that carry much
// share what the budget holds. When the local side takes nothing for a round trip while bytes
// wait for it, the window goes back to the default, and its growth returns to the budget once
// what the peer may still send, with what waits unread, fits the default again.
// Times are given by the caller (a steady clock; tests give their own).

#include "core/Clock.h"

#include <cstdint>
#include <optional>

class WindowBudget;

class ChannelWindow {
public:
    static constexpr std::uint32_t kDefault = 2 * 1024 * 1024; // libssh's own
    static constexpr std::uint32_t kMost = 16 * 1024 * 1024;

    explicit ChannelWindow(WindowBudget &budget, std::uint32_t least = kDefault, std::uint32_t most = kMost)
        : m_budget(budget), m_least(least), m_most(most), m_window(least)
    {
    }
    ~ChannelWindow();
    ChannelWindow(const ChannelWindow &) = delete;
    ChannelWindow &operator=(const ChannelWindow &) = delete;

    // The channel opened at `now`, its opening having taken `roundTrip`: the pace is measured
    // over that long (a millisecond at least).
    void opened(Duration roundTrip, Duration now);
    // `size` bytes reached the local side.
    void taken(std::size_t size) { m_taken += size; }
    // At `now`: whether bytes wait for a local side that takes none, and what the peer may still
    // send plus what waits unread with libssh. The window to keep from now when it changed.
    std::optional<std::uint32_t> update(Duration now, bool waiting, std::uint64_t held);

    std::uint32_t window() const { return m_window; }
    // What this window holds of the budget now.
    std::uint64_t granted() const { return m_granted; }

private:
    WindowBudget &m_budget;
    std::uint32_t m_least;
    std::uint32_t m_most;
    std::uint32_t m_window;
    std::uint64_t m_granted = 0;
    Duration m_roundTrip = 1ms;
    Duration m_paceSince{};
    std::uint64_t m_taken = 0; // since m_paceSince
    std::optional<Duration> m_waitingSince;
};

#include "core/ssh/ChannelWindow.h"

#include "core/ssh/WindowBudget.h"

#include <algorithm>

ChannelWindow::~ChannelWindow()
{
    m_budget.give(m_granted);
}

void ChannelWindow::opened(Duration roundTrip, Duration now)
{
    m_roundTrip = std::max<Duration>(roundTrip, 1ms);
    m_paceSince = now;
    m_taken = 0;
}

std::optional<std::uint32_t> ChannelWindow::update(Duration now, bool waiting, std::uint64_t held)
{
    std::optional<std::uint32_t> changed;
    if (!waiting) {
        m_waitingSince.reset();
    } else if (!m_waitingSince) {
        m_waitingSince = now;
    } else if (now - *m_waitingSince >= m_roundTrip && m_window > m_least) {
        // Bytes the local side does not take only wait here: the window goes back to the default.
        m_window = m_least;
        changed = m_window;
        m_paceSince = now;
        m_taken = 0;
    }
    const Duration elapsed = now - m_paceSince;
    if (!waiting && elapsed >= m_roundTrip) {
        // What a round trip carried, however long the measure ran; twice that is the window that
        // keeps the peer going while the reopenings are on their way.
        const double perRoundTrip = double(m_taken) * double(m_roundTrip.count()) / double(elapsed.count());
        const std::uint64_t wanted = std::clamp<std::uint64_t>(std::uint64_t(2 * perRoundTrip), m_least, m_most);
        if (wanted > m_window) {
            const std::uint64_t growth = wanted - m_least;
            if (growth > m_granted)
                m_granted += m_budget.take(growth - m_granted);
            const auto window = std::uint32_t(m_least + std::min(growth, m_granted));
            if (window > m_window) {
                m_window = window;
                changed = m_window;
            }
        }
        m_paceSince = now;
        m_taken = 0;
    }
    // A window made smaller holds its growth until what the peer may still send fits it.
    const std::uint64_t inUse = m_window - m_least;
    if (m_granted > inUse && held <= m_window) {
        m_budget.give(m_granted - inUse);
        m_granted = inUse;
    }
    return changed;
}

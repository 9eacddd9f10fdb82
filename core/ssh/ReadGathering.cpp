/*
 * Measures the socket's rate over stretches of at least a millisecond, and lets waits that gather
 * too little suspend gathering.
 */
#include "core/ssh/ReadGathering.h"

bool ReadGathering::streaming(Clock::time_point now, std::uint64_t bytesSoFar)
{
    if (!m_started) {
        m_started = true;
        m_countedBytes = bytesSoFar;
        m_countedSince = now;
        return false;
    }
    const auto counted = now - m_countedSince;
    if (counted >= counting) {
        const auto ms = std::uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(counted).count()) / 1000;
        // Whole milliseconds count: 2.5 ms asks for 2 × 16 KB = 32 KB. During a pause the answer
        // is false whatever the rate.
        m_streaming = now >= m_pausedUntil && bytesSoFar - m_countedBytes >= ms * streamingBytesPerMs;
        m_countedBytes = bytesSoFar;
        m_countedSince = now;
    }
    return m_streaming;
}

void ReadGathering::waited(Clock::time_point now, int queued)
{
    if (queued >= leastGathered) {
        m_fruitless = 0;
        return;
    }
    if (++m_fruitless < 2)
        return;
    m_fruitless = 0;
    m_streaming = false;
    m_pausedUntil = now + pause;
}

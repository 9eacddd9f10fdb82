/*
 * Each frame gets its times when offer() accepts it, then waits in one deque until due() shows it
 * and taken() removes it. An index splits the deque into frames already sent and frames still
 * queued, with the byte sum of the latter kept beside it. Times must not go back, since a frame
 * counted as sent is never queued again.
 */
#include "LinkDirection.h"

#include <algorithm>
#include <cmath>

LinkDirection::LinkDirection(Settings settings) : m_settings(settings), m_random(settings.seed) {}

std::int64_t LinkDirection::queuedBytes(std::int64_t now)
{
    while (m_unsentFrom < m_frames.size() && m_frames[m_unsentFrom].sent <= now) {
        m_unsentBytes -= std::int64_t(m_frames[m_unsentFrom].bytes.size());
        ++m_unsentFrom;
    }
    return m_unsentBytes;
}

LinkDirection::Fate LinkDirection::offer(std::int64_t now, const std::uint8_t *frame, std::size_t size)
{
    ++m_counters.frames;
    m_counters.bytes += size;
    if (m_settings.lossShare > 0 && m_share(m_random) < m_settings.lossShare) {
        ++m_counters.lost;
        return Fate::lost;
    }
    const bool bottleneck = m_settings.bytesPerSecond > 0;
    const std::int64_t queued = queuedBytes(now);
    // The sum includes the frame on the wire; one that fills the queue exactly is kept.
    if (bottleneck && queued + std::int64_t(size) > m_settings.queueBytes) {
        ++m_counters.dropped;
        return Fate::dropped;
    }
    std::int64_t sent = now;
    if (bottleneck) {
        // 1500 bytes at 1000000 bytes per second take 1.5 ms: offered at 1 ms with the wire busy
        // until 2 ms, the frame is sent at 3.5 ms.
        const auto onWire = std::int64_t(std::llround(double(size) * 1e9 / m_settings.bytesPerSecond));
        sent = std::max(now, m_wireFree) + onWire;
        m_wireFree = sent;
    }
    std::vector<std::uint8_t> bytes;
    if (!m_spare.empty()) {
        bytes = std::move(m_spare.back());
        m_spare.pop_back();
    }
    bytes.assign(frame, frame + size);
    m_frames.push_back(Frame{sent, sent + m_settings.delayNs, std::move(bytes)});
    m_unsentBytes += std::int64_t(size);
    m_counters.mostQueuedBytes = std::max(m_counters.mostQueuedBytes, m_unsentBytes);
    return Fate::kept;
}

const std::vector<std::uint8_t> *LinkDirection::due(std::int64_t now) const
{
    return !m_frames.empty() && m_frames.front().out <= now ? &m_frames.front().bytes : nullptr;
}

void LinkDirection::taken()
{
    if (m_frames.empty())
        return;
    Frame &front = m_frames.front();
    ++m_counters.delivered;
    m_counters.deliveredBytes += front.bytes.size();
    // Otherwise the index moves back by one, as pop_front() shifts the frames behind it.
    if (m_unsentFrom == 0)
        m_unsentBytes -= std::int64_t(front.bytes.size()); // out before it was counted as sent
    else
        --m_unsentFrom;
    if (m_spare.size() < 4096)
        m_spare.push_back(std::move(front.bytes));
    m_frames.pop_front();
}

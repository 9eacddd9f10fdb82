#pragma once

// One direction of an emulated link, as a path with a bottleneck behaves: a frame waits in the
// bottleneck's queue (drop-tail, bounded in bytes) for the wire, takes its size's time on the wire at
// the link's rate, then the one-way delay, and comes out in the order it went in. The queue holds
// only frames not yet sent: those on their way (the delay line) take no room in it. A share of the
// frames can be lost at random as they come. Times are nanoseconds on one monotonic clock, given by
// the caller; the model reads no clock of its own.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <limits>
#include <random>
#include <vector>

class LinkDirection {
public:
    struct Settings {
        double bytesPerSecond = 0;   // 0: no bottleneck (no queue, no time on the wire)
        std::int64_t delayNs = 0;    // one way
        std::int64_t queueBytes = 0; // the bottleneck's queue; ignored without a bottleneck
        double lossShare = 0;        // 0..1, each frame on its own
        std::uint64_t seed = 1;
    };
    enum class Fate { kept, lost, dropped };
    struct Counters {
        std::uint64_t frames = 0, bytes = 0; // offered
        std::uint64_t lost = 0;              // at random
        std::uint64_t dropped = 0;           // at the full queue
        std::uint64_t delivered = 0, deliveredBytes = 0;
        std::int64_t mostQueuedBytes = 0;
    };
    static constexpr std::int64_t never = std::numeric_limits<std::int64_t>::max();

    explicit LinkDirection(Settings settings);

    // A frame comes in at `now` (no earlier than any frame before it).
    Fate offer(std::int64_t now, const std::uint8_t *frame, std::size_t size);
    // When the next frame comes out at the far end; `never` when none is on its way.
    std::int64_t nextOut() const { return m_frames.empty() ? never : m_frames.front().out; }
    // The next frame out by `now`, or null; taken() then drops it from the link.
    const std::vector<std::uint8_t> *due(std::int64_t now) const;
    void taken();
    // The bytes waiting in the queue or on the wire at `now`.
    std::int64_t queuedBytes(std::int64_t now);
    const Counters &counters() const { return m_counters; }

private:
    struct Frame {
        std::int64_t sent; // its last bit on the wire: it leaves the queue
        std::int64_t out;  // it comes out at the far end
        std::vector<std::uint8_t> bytes;
    };
    Settings m_settings;
    std::deque<Frame> m_frames; // in order: the queue's, then the delay line's
    // The queue's first frame in m_frames (those before it are on their way), and the bytes from it on.
    std::size_t m_unsentFrom = 0;
    std::int64_t m_unsentBytes = 0;
    std::int64_t m_wireFree = 0;                    // when the wire has sent everything given it
    std::vector<std::vector<std::uint8_t>> m_spare; // buffers of frames taken, for new ones
    std::mt19937_64 m_random;
    std::uniform_real_distribution<double> m_share{0.0, 1.0};
    Counters m_counters;
};

#pragma once

// When a session's reads wait for the server's bytes to gather. Read as soon as they come, a
// stream arrives two or three TCP segments a read, and the kernel acknowledges each pair: across
// 20 ms, 200 downloads through one forward sent the server 45,000 packets of acknowledgements
// to OpenSSH's 15,000 (which reads less eagerly) and ran the session's I/O thread through 56,000
// rounds, while the link's queue carried the extra packets. Gathered for a quarter of a
// millisecond, the same bytes came in 5,000 rounds with a third of the acknowledgements and half
// the CPU, and sooner. A trickle (typing, a prompt, a chat's events) is read at once, and so are
// answers that stop coming until they are asked for again (a listing, a run of small files).

#include <chrono>
#include <cstdint>

class ReadGathering {
public:
    using Clock = std::chrono::steady_clock;
    // How long a read waits for bytes to gather.
    static constexpr std::chrono::microseconds wait{250};

    // Before a read: whether the server streams to us (faster than about 16 MB/s over the last
    // millisecond or more), given all the socket has given so far.
    bool streaming(Clock::time_point now, std::uint64_t bytesSoFar);
    // Whether the socket holds enough already to read at once (as fast as loopback, it always does).
    static bool enoughQueued(int queued) { return queued >= enoughBytes; }
    // A wait ran its whole time out, and the socket holds `queued`: less than two segments
    // gathered, twice in a row, means the bytes stopped coming, and gathering stops for a while
    // (once is a stream's own gap: a lost segment being sent again).
    void waited(Clock::time_point now, int queued);

private:
    static constexpr auto counting = std::chrono::milliseconds(1);
    static constexpr std::uint64_t streamingBytesPerMs = 16 * 1024;
    static constexpr int enoughBytes = 32 * 1024;
    static constexpr int leastGathered = 3 * 1024;
    static constexpr auto pause = std::chrono::milliseconds(10);

    bool m_started = false;
    bool m_streaming = false;
    int m_fruitless = 0; // waits in a row that brought too little
    std::uint64_t m_countedBytes = 0;
    Clock::time_point m_countedSince{};
    Clock::time_point m_pausedUntil{};
};

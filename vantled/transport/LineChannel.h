#pragma once

// One client's socket as a stream of lines: reads whole lines (a carriage return before the line
// feed and blank lines dropped) and hands them on; a line longer than the limit is skipped up to
// its end and reported once; what is written waits in an output buffer until flush() sends it.
// When the socket turns writable later, only what an earlier flush() released goes on: bytes
// written since wait for the next flush() (a client never hears an event before it is stored).

#include "vantled/transport/EventLoop.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

class LineChannel {
public:
    struct Handlers {
        std::function<void(std::string_view line)> line;
        std::function<void()> oversize;
        // The peer closed the link, or it failed; the channel is closed already.
        std::function<void()> closed;
    };

    static constexpr size_t defaultMaxLine = size_t(64) * 1024 * 1024;

    // Takes the descriptor (made non-blocking here) and closes it when it goes.
    LineChannel(EventLoop &loop, int fd, Handlers handlers, size_t maxLine = defaultMaxLine);
    ~LineChannel();
    LineChannel(const LineChannel &) = delete;
    LineChannel &operator=(const LineChannel &) = delete;

    // Queues bytes; nothing is sent before flush().
    void write(std::string_view bytes);
    // Releases everything written so far and sends what waits, as far as the socket takes it;
    // the rest goes when it can take more.
    void flush();
    size_t pending() const { return m_out.size() - m_sent; }
    bool isOpen() const { return m_fd >= 0; }
    // Closes the link at once; what waits is dropped. No `closed` call follows.
    void close();
    // Stops reading after the current line until resume() (a client that must wait).
    void pause()
    {
        m_paused = true;
        updateEvents();
    }
    void resume();
    // What may wait unsent: above `pauseReadingAbove` no more lines are read until the peer has
    // taken half of it; above `dropAbove` the link is closed (the peer does not read at all), and
    // `closed` follows in the loop's next turn.
    void setOutputLimits(size_t pauseReadingAbove, size_t dropAbove);
    void setDropAbove(size_t bytes) { m_dropAbove = bytes; }
    // Whether the link was closed for what waited.
    bool overflowed() const { return m_overflowed; }

private:
    void onEvents(uint32_t events);
    void readSome();
    void takeLines();
    void updateEvents();
    void fail();
    void sendReleased();
    bool reading() const { return !m_paused && !m_throttled; }
    void unthrottle();

    EventLoop &m_loop;
    int m_fd;
    Handlers m_handlers;
    size_t m_maxLine;
    std::unique_ptr<FdWatch> m_watch;
    std::string m_in;
    size_t m_scanned = 0; // bytes of m_in known to hold no line feed
    bool m_skipping = false;
    bool m_paused = false;
    bool m_throttled = false; // not reading while too much waits unsent
    bool m_overflowed = false;
    size_t m_pauseReadingAbove = SIZE_MAX;
    size_t m_dropAbove = SIZE_MAX;
    std::string m_out;
    size_t m_sent = 0;
    size_t m_released = 0; // bytes of m_out that may go out
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

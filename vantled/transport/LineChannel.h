#pragma once

// One client's socket as a stream of lines: reads whole lines (a carriage return before the line
// feed and blank lines dropped) and hands them on; a line longer than the limit is skipped up to
// its end and reported once; what is written waits in an output buffer until flush() sends it.

#include "transport/EventLoop.h"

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
    // Sends what waits, as far as the socket takes it; the rest goes when it can take more.
    void flush();
    size_t pending() const { return m_out.size() - m_sent; }
    bool isOpen() const { return m_fd >= 0; }
    // Closes the link at once; what waits is dropped. No `closed` call follows.
    void close();
    // Stops reading after the current line until resume() (a client that must wait).
    void pause() { m_paused = true; updateEvents(); }
    void resume();

private:
    void onEvents(uint32_t events);
    void readSome();
    void takeLines();
    void updateEvents();
    void fail();

    EventLoop &m_loop;
    int m_fd;
    Handlers m_handlers;
    size_t m_maxLine;
    std::unique_ptr<FdWatch> m_watch;
    std::string m_in;
    size_t m_scanned = 0; // bytes of m_in known to hold no line feed
    bool m_skipping = false;
    bool m_paused = false;
    std::string m_out;
    size_t m_sent = 0;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

#include "vantled/transport/LineChannel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// How much one turn reads from one client before others get their turn.
constexpr size_t readPerTurn = size_t(4) * 1024 * 1024;
} // namespace

LineChannel::LineChannel(EventLoop &loop, int fd, Handlers handlers, size_t maxLine)
    : m_loop(loop), m_fd(fd), m_handlers(std::move(handlers)), m_maxLine(maxLine)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_watch = loop.watch(fd, EPOLLIN | EPOLLRDHUP, [this](uint32_t events) { onEvents(events); });
}

LineChannel::~LineChannel()
{
    *m_alive = false;
    close();
}

void LineChannel::close()
{
    m_watch.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_out.clear();
    m_sent = 0;
    m_released = 0;
}

void LineChannel::fail()
{
    close();
    if (m_handlers.closed)
        m_handlers.closed();
}

void LineChannel::setOutputLimits(size_t pauseReadingAbove, size_t dropAbove)
{
    m_pauseReadingAbove = pauseReadingAbove;
    m_dropAbove = dropAbove;
}

void LineChannel::write(std::string_view bytes)
{
    if (m_fd < 0 || m_overflowed)
        return;
    if (pending() + bytes.size() > m_dropAbove) {
        // A peer that takes nothing: what waits goes, and so does the link, once the step that
        // wrote this is over.
        m_overflowed = true;
        m_out.clear();
        m_sent = 0;
        m_released = 0;
        std::weak_ptr<bool> alive = m_alive;
        m_loop.post([this, alive] {
            if (!alive.expired() && m_fd >= 0)
                fail();
        });
        return;
    }
    m_out.append(bytes);
}

void LineChannel::flush()
{
    m_released = m_out.size();
    sendReleased();
}

void LineChannel::sendReleased()
{
    if (m_fd < 0)
        return;
    while (m_sent < m_released) {
        const ssize_t n = ::send(m_fd, m_out.data() + m_sent, m_released - m_sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n < 0) {
            fail();
            return;
        }
        m_sent += size_t(n);
    }
    if (m_sent == m_out.size()) {
        m_out.clear();
        m_sent = 0;
        m_released = 0;
    } else if (m_sent > (size_t(1) << 20) && m_sent * 2 > m_out.size()) {
        m_out.erase(0, m_sent);
        m_released -= m_sent;
        m_sent = 0;
    }
    if (m_throttled && pending() <= m_pauseReadingAbove / 2)
        unthrottle();
    updateEvents();
}

void LineChannel::unthrottle()
{
    m_throttled = false;
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([this, alive] {
        if (!alive.expired() && m_fd >= 0 && reading())
            takeLines();
    });
}

void LineChannel::updateEvents()
{
    if (!m_watch)
        return;
    // Hang-ups and errors are always reported; a half-closed link is looked at when reading again.
    uint32_t events = 0;
    if (reading())
        events |= EPOLLIN | EPOLLRDHUP;
    if (m_released > m_sent)
        events |= EPOLLOUT;
    m_watch->setEvents(events);
}

void LineChannel::resume()
{
    if (!m_paused)
        return;
    m_paused = false;
    updateEvents();
    // Lines that came while paused wait in the buffer.
    std::weak_ptr<bool> alive = m_alive;
    m_loop.post([this, alive] {
        if (!alive.expired() && m_fd >= 0 && reading())
            takeLines();
    });
}

void LineChannel::onEvents(uint32_t events)
{
    std::weak_ptr<bool> alive = m_alive;
    if (events & EPOLLOUT) {
        sendReleased();
        if (alive.expired() || m_fd < 0)
            return;
    }
    if ((events & (EPOLLIN | EPOLLHUP | EPOLLRDHUP | EPOLLERR)) && reading())
        readSome();
    else if (events & (EPOLLHUP | EPOLLERR))
        fail();
}

void LineChannel::readSome()
{
    std::weak_ptr<bool> alive = m_alive;
    size_t taken = 0;
    char buffer[65536];
    while (taken < readPerTurn) {
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (n <= 0) {
            // The peer is gone: hand on the whole lines it sent, then report the end.
            takeLines();
            if (!alive.expired() && m_fd >= 0)
                fail();
            return;
        }
        taken += size_t(n);
        if (m_skipping) {
            const void *end = std::memchr(buffer, '\n', size_t(n));
            if (!end)
                continue;
            m_skipping = false;
            const size_t after = size_t(static_cast<const char *>(end) - buffer) + 1;
            m_in.append(buffer + after, size_t(n) - after);
            if (m_handlers.oversize)
                m_handlers.oversize();
            if (alive.expired() || m_fd < 0)
                return;
        } else {
            m_in.append(buffer, size_t(n));
        }
        takeLines();
        if (alive.expired() || m_fd < 0 || !reading())
            return;
    }
}

void LineChannel::takeLines()
{
    std::weak_ptr<bool> alive = m_alive;
    size_t start = 0;
    for (;;) {
        if (!reading())
            break;
        if (pending() > m_pauseReadingAbove) {
            // Its answers wait: the client's next requests wait until it has read them.
            m_throttled = true;
            updateEvents();
            break;
        }
        const size_t newline = m_in.find('\n', std::max(start, m_scanned));
        if (newline == std::string::npos)
            break;
        size_t end = newline;
        if (end > start && m_in[end - 1] == '\r')
            --end;
        const std::string_view line(m_in.data() + start, end - start);
        start = newline + 1;
        m_scanned = start;
        if (line.empty())
            continue;
        if (line.size() > m_maxLine) {
            if (m_handlers.oversize)
                m_handlers.oversize();
        } else if (m_handlers.line) {
            m_handlers.line(line);
        }
        if (alive.expired() || m_fd < 0)
            return;
    }
    m_in.erase(0, start);
    // What is left was searched to its end, unless a pause stopped the search.
    m_scanned = reading() ? m_in.size() : 0;
    // No line feed yet in more than the limit: skip up to the end of this line.
    if (m_in.size() > m_maxLine && m_in.find('\n') == std::string::npos) {
        m_in.clear();
        m_scanned = 0;
        m_skipping = true;
    }
}

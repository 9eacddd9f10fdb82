#include "vantled/terminals/Terminal.h"

#include "vantled/base/Time.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <poll.h>
#include <sys/epoll.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr size_t readChunk = 64 * 1024;
// Output taken per readiness, so that one busy shell leaves the loop time for the others.
constexpr size_t outputPerTurn = 512 * 1024;
constexpr int64_t exitPollMs = 200;

// The name of the program in the foreground of the terminal, when it is not the shell itself.
std::optional<std::string> foregroundProgram(int master, pid_t shell)
{
    const pid_t group = ::tcgetpgrp(master);
    if (group <= 0 || group == shell)
        return std::nullopt;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/comm", int(group));
    FILE *file = std::fopen(path, "re");
    if (!file)
        return std::string();
    char name[64] = {};
    const size_t got = std::fread(name, 1, sizeof name - 1, file);
    std::fclose(file);
    std::string out(name, got);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\0'))
        out.pop_back();
    return out;
}

} // namespace

Terminal::Terminal(EventLoop &loop, Info info, PtyProcess process, Handlers handlers, size_t ringCapacity)
    : m_loop(loop),
      m_info(std::move(info)),
      m_process(process),
      m_handlers(std::move(handlers)),
      m_ring(ringCapacity),
      m_exitPoll(loop.timers())
{
    m_masterWatch = m_loop.watch(m_process.master, EPOLLIN, [this](uint32_t events) { onMaster(events); });
    if (m_process.pidfd >= 0) {
        m_exitWatch = m_loop.watch(m_process.pidfd, EPOLLIN, [this](uint32_t) { checkExit(); });
    } else {
        pollExit();
    }
}

// Without pidfds the shell's end is looked for now and then.
void Terminal::pollExit()
{
    m_exitPoll.start(exitPollMs, [this] {
        checkExit();
        if (!m_info.ended)
            pollExit();
    });
}

Terminal::~Terminal()
{
    m_masterWatch.reset();
    m_exitWatch.reset();
    if (!m_info.ended && m_process.pid > 0) {
        ::kill(-m_process.pid, SIGHUP);
        ::kill(m_process.pid, SIGHUP);
        // A shell that has gone already leaves no zombie behind.
        int status = 0;
        ::waitpid(m_process.pid, &status, WNOHANG);
    }
    if (m_process.master >= 0)
        ::close(m_process.master);
    if (m_process.pidfd >= 0)
        ::close(m_process.pidfd);
}

json::Value Terminal::toJson() const
{
    json::Value out = json::Value::object();
    out.set("id", m_info.id);
    out.set("title", m_info.title);
    out.set("cwd", m_info.cwd);
    out.set("cols", m_info.cols);
    out.set("rows", m_info.rows);
    out.set("created_at", isoTime(m_info.createdAt));
    out.set("updated_at", isoTime(m_info.updatedAt));
    out.set("status", m_info.ended ? "ended" : "running");
    if (m_info.exitCode)
        out.set("exit_code", *m_info.exitCode);
    if (!m_info.ended && m_process.master >= 0) {
        const auto program = foregroundProgram(m_process.master, m_process.pid);
        out.set("busy", program.has_value());
        if (program && !program->empty())
            out.set("program", *program);
    }
    if (m_info.fromChat)
        out.set("from_chat", *m_info.fromChat);
    if (m_info.signIn)
        out.set("sign_in", *m_info.signIn);
    return out;
}

void Terminal::input(std::string_view bytes)
{
    if (m_info.ended || bytes.empty())
        return;
    const bool echoes = awaitsEcho(bytes.size());
    if (m_inputSent == m_input.size()) {
        m_input.clear();
        m_inputSent = 0;
    }
    m_input.append(bytes);
    writeInput();
    if (!echoes || m_inputSent != m_input.size())
        return;
    // The kernel echoes within microseconds. A hang-up seen here is left to the loop's watch,
    // which reports it too.
    pollfd ready{m_process.master, POLLIN, 0};
    if (::poll(&ready, 1, m_echoWaitMs) > 0 && (ready.revents & POLLIN))
        readOutput(outputPerTurn);
}

bool Terminal::awaitsEcho(size_t typed) const
{
    if (typed > typedBytes || m_echoWaitMs <= 0 || !m_reading || m_hungUp || m_inputSent != m_input.size())
        return false;
    pollfd waiting{m_process.master, POLLIN, 0};
    if (::poll(&waiting, 1, 0) != 0)
        return false; // output to hand on (or a hang-up): the loop is about to
    termios modes{};
    return ::tcgetattr(m_process.master, &modes) == 0 && (modes.c_lflag & ECHO) != 0;
}

void Terminal::writeInput()
{
    while (m_inputSent < m_input.size()) {
        const ssize_t n = ::write(m_process.master, m_input.data() + m_inputSent, m_input.size() - m_inputSent);
        if (n > 0) {
            m_inputSent += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The terminal is gone: what waits can no longer reach anyone.
        m_input.clear();
        m_inputSent = 0;
        break;
    }
    updateEvents();
}

void Terminal::resize(int cols, int rows)
{
    m_info.cols = cols;
    m_info.rows = rows;
    if (!m_info.ended)
        PtyProcess::resize(m_process.master, cols, rows);
}

void Terminal::setReading(bool on)
{
    if (m_reading == on)
        return;
    m_reading = on;
    updateEvents();
}

void Terminal::updateEvents()
{
    if (!m_masterWatch)
        return;
    uint32_t events = 0;
    if (m_reading && !m_hungUp)
        events |= EPOLLIN;
    if (m_inputSent < m_input.size() && !m_hungUp)
        events |= EPOLLOUT;
    if (events != m_masterWatch->events())
        m_masterWatch->setEvents(events);
}

void Terminal::onMaster(uint32_t events)
{
    if (events & EPOLLOUT)
        writeInput();
    if (events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
        if (!readOutput(outputPerTurn)) {
            // No process holds the terminal any more; the shell's end follows.
            m_hungUp = true;
            updateEvents();
            checkExit();
        }
    }
}

bool Terminal::readOutput(size_t limit)
{
    // A pseudo-terminal hands its output over a few kilobytes at a time; what one turn reads is
    // passed on in pieces of up to `readChunk`, so that a fast program makes few large messages.
    std::string piece;
    piece.reserve(readChunk);
    const auto pass = [&] {
        if (piece.empty())
            return;
        const int64_t offset = m_ring.end();
        m_ring.append(piece);
        noteModes(piece);
        if (m_handlers.output)
            m_handlers.output(*this, offset, piece);
        piece.clear();
    };
    char buffer[readChunk];
    size_t taken = 0;
    bool open = true;
    while (taken < limit) {
        const ssize_t n = ::read(m_process.master, buffer, std::min(sizeof buffer, readChunk - piece.size()));
        if (n > 0) {
            piece.append(buffer, size_t(n));
            taken += size_t(n);
            if (piece.size() >= readChunk)
                pass();
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // EAGAIN: nothing more for now; EIO: every writer closed the slave side.
        open = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        break;
    }
    pass();
    return open;
}

void Terminal::checkExit()
{
    if (m_info.ended)
        return;
    int status = 0;
    const pid_t got = ::waitpid(m_process.pid, &status, WNOHANG);
    if (got == m_process.pid)
        finish(status);
    else if (got < 0 && errno == ECHILD)
        finish(0);
}

void Terminal::finish(int waitStatus)
{
    // What the shell wrote last is kept and sent before its end; a program it left behind that
    // keeps writing is not waited for.
    readOutput(m_ring.capacity());
    m_info.ended = true;
    m_info.exitCode = PtyProcess::exitCode(waitStatus);
    m_exitPoll.stop();
    m_masterWatch.reset();
    m_exitWatch.reset();
    ::close(m_process.master);
    m_process.master = -1;
    if (m_process.pidfd >= 0)
        ::close(m_process.pidfd);
    m_process.pidfd = -1;
    m_input.clear();
    m_inputSent = 0;
    if (m_handlers.exited)
        m_handlers.exited(*this);
}

// Follows the switches to and from the alternate screen (private modes 47, 1047 and 1049), so
// that an attach can say which screen the replay ends on.
void Terminal::noteModes(std::string_view bytes)
{
    // A sequence cut by the last read is joined to this one (rare: a copy only then).
    std::string joined;
    std::string_view text = bytes;
    if (!m_modeTail.empty()) {
        joined = m_modeTail + std::string(bytes);
        text = joined;
        m_modeTail.clear();
    }
    size_t at = 0;
    while ((at = text.find("\x1b[?", at)) != std::string_view::npos) {
        size_t end = at + 3;
        while (end < text.size() && ((text[end] >= '0' && text[end] <= '9') || text[end] == ';'))
            ++end;
        if (end >= text.size()) {
            if (text.size() - at <= 32)
                m_modeTail = std::string(text.substr(at));
            return;
        }
        const char final = text[end];
        if (final == 'h' || final == 'l') {
            size_t start = at + 3;
            while (start < end) {
                size_t stop = text.find(';', start);
                if (stop == std::string_view::npos || stop > end)
                    stop = end;
                const std::string_view mode = text.substr(start, stop - start);
                if (mode == "47" || mode == "1047" || mode == "1049")
                    m_alternate = final == 'h';
                start = stop + 1;
            }
        }
        at = end;
    }
    // An escape cut right after ESC or ESC [.
    if (text.ends_with("\x1b"))
        m_modeTail = "\x1b";
    else if (text.ends_with("\x1b["))
        m_modeTail = "\x1b[";
}

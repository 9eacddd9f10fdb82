#pragma once

// One terminal the daemon keeps: a shell on a pseudo-terminal, its output numbered by byte offset
// and the newest of it held for replay, the clients attached to it, and its record as the
// terminal list shows it. It outlives its clients; it ends when its shell exits (or goes when a
// client closes it).

#include "common/Json.h"
#include "vantled/terminals/OutputRing.h"
#include "vantled/terminals/PtyProcess.h"
#include "vantled/transport/EventLoop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class Client;

class Terminal {
public:
    struct Info {
        std::string id;
        std::string title;
        std::string cwd;
        int cols = 80;
        int rows = 24;
        int64_t createdAt = 0;
        int64_t updatedAt = 0;
        bool ended = false;
        std::optional<int> exitCode;
        std::optional<std::string> fromChat;
        // The agent whose sign-in program runs in it, for a sign-in terminal.
        std::optional<std::string> signIn;
    };
    struct Handlers {
        // New output at `offset`; it is in the ring already.
        std::function<void(Terminal &, int64_t offset, std::string_view bytes)> output;
        // The shell ended (its last output was handed on first).
        std::function<void(Terminal &)> exited;
    };

    static constexpr size_t ringBytes = size_t(4) * 1024 * 1024;

    Terminal(EventLoop &loop, Info info, PtyProcess process, Handlers handlers, size_t ringCapacity = ringBytes);
    // A terminal still running is hung up: its session hears SIGHUP and loses its terminal.
    ~Terminal();
    Terminal(const Terminal &) = delete;
    Terminal &operator=(const Terminal &) = delete;

    Info &info() { return m_info; }
    const Info &info() const { return m_info; }
    // The record of the terminal list (with what runs in it now).
    json::Value toJson() const;
    const OutputRing &ring() const { return m_ring; }
    bool alternateScreen() const { return m_alternate; }
    pid_t pid() const { return m_process.pid; }

    // Keystrokes and pasted text for the shell; what the terminal cannot take yet waits. A
    // keystroke into an idle terminal that echoes it itself has its echo handed on before this
    // returns, waited for at most `echoWaitMs`: it then leaves with the answer to the input, not a
    // turn of the loop later.
    void input(std::string_view bytes);
    void setEchoWait(int ms) { m_echoWaitMs = ms; }

    // The most a keystroke's echo is waited for, and the most bytes an input may have to count as
    // typed (a paste is not waited on).
    static constexpr int echoWaitMs = 1;
    static constexpr size_t typedBytes = 16;
    void resize(int cols, int rows);
    // Stops and starts reading the shell's output (a client that cannot keep up holds the shell).
    void setReading(bool on);
    bool reading() const { return m_reading; }

    std::map<uint64_t, std::weak_ptr<Client>> attached;

private:
    void onMaster(uint32_t events);
    // Reads what the shell wrote, at most `limit` bytes; false once the terminal has no writers.
    bool readOutput(size_t limit);
    // Whether a keystroke's echo is worth waiting for: the terminal is idle (nothing of its output
    // waits to be read, none of its input) and its line discipline echoes.
    bool awaitsEcho(size_t typed) const;
    void writeInput();
    void checkExit();
    void pollExit();
    void finish(int waitStatus);
    void noteModes(std::string_view bytes);
    void updateEvents();

    EventLoop &m_loop;
    Info m_info;
    PtyProcess m_process;
    Handlers m_handlers;
    OutputRing m_ring;
    std::unique_ptr<FdWatch> m_masterWatch;
    std::unique_ptr<FdWatch> m_exitWatch;
    Timer m_exitPoll;
    std::string m_input;
    size_t m_inputSent = 0;
    bool m_reading = true;
    bool m_hungUp = false; // no writer holds the terminal's slave side
    bool m_alternate = false;
    std::string m_modeTail; // the start of an escape sequence cut by a read
    int m_echoWaitMs = echoWaitMs;
};

#pragma once

// The daemon's terminals: started, listed, attached to, typed into, resized, renamed and closed
// here. Output goes to the attached clients as "terminal.output" numbered by byte offset; a
// client that falls behind holds its terminals' shells until it catches up, so an attached
// client loses nothing. The list's changes go to every client as "terminals.changed".

#include "common/Json.h"
#include "vantled/terminals/Terminal.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class Clock;
class ClientHub;
class EventLoop;

class TerminalBook {
public:
    struct Shell {
        std::string program; // the login shell
        std::string home;
        std::vector<std::string> env; // the environment shells start with (TERM and the like set)
    };
    // The account's login shell and environment for terminals.
    static Shell loginShell();

    TerminalBook(EventLoop &loop, ClientHub &clients, Shell shell);
    ~TerminalBook();

    // A new terminal running the login shell in `folder`; throws RpcFailure when it cannot start.
    Terminal &create(int cols, int rows, const std::string &folder, std::optional<std::string> fromChat);
    // A new terminal running `command` itself (no shell; argv[0] an absolute path) in `folder`, with
    // the shells' environment and `path` as its search path, marked as the sign-in of `agent`;
    // `ended` runs once when the program has ended. Throws RpcFailure when it cannot start.
    Terminal &startSignIn(int cols, int rows, const std::string &folder, const std::vector<std::string> &command,
                          const std::string &path, const std::string &agent, std::function<void(Terminal &)> ended);
    // Hands each later piece of the terminal's output to `watch` (as it came, escapes and all)
    // until the terminal is closed.
    void watchOutput(const std::string &id, std::function<void(std::string_view)> watch);
    // The terminal, or the "No such terminal." failure.
    Terminal &require(const std::string &id);
    json::Value list() const;
    // Attaches a client; the reply of "terminal.attach" (the replay of what is held after `after`).
    json::Value attach(const std::shared_ptr<Client> &client, Terminal &terminal, std::optional<int64_t> after);
    void detach(uint64_t client, Terminal &terminal);
    void close(Terminal &terminal);
    // Tells every client of the list.
    void changed();

    // Resumes shells whose clients caught up (an idle step, after the clients were written to).
    void pump();
    // Above this much unsent output to one client, the terminals it watches stop reading.
    static constexpr size_t holdAbove = size_t(8) * 1024 * 1024;
    static constexpr size_t resumeBelow = size_t(2) * 1024 * 1024;

private:
    Terminal &launch(PtyProcess::Launch launch, Terminal::Info info);
    void output(Terminal &terminal, int64_t offset, std::string_view bytes);
    void exited(Terminal &terminal);
    bool clientsCaughtUp(Terminal &terminal);

    EventLoop &m_loop;
    ClientHub &m_clients;
    Shell m_shell;
    uint64_t m_count = 0;
    std::map<std::string, std::unique_ptr<Terminal>> m_terminals;
    std::vector<std::string> m_order;                                     // ids in the order they were made
    std::map<std::string, std::function<void(Terminal &)>> m_endWatchers; // by terminal id
    std::map<std::string, std::function<void(std::string_view)>> m_outputWatchers;
};

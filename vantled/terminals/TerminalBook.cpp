/*
 * Owns the daemon's terminals and connects them to clients. create() and startSignIn() both go
 * through launch(), which starts the process and routes the Terminal's callbacks to output() and
 * exited(). output() fans bytes out to the attached clients and stops reading a terminal when one
 * of them falls too far behind; pump() starts it again. m_order and m_terminals must hold the same
 * ids, because list() looks up each ordered id without checking. Neither launch() nor close()
 * announces the new list; that takes a call to changed().
 */
#include "vantled/terminals/TerminalBook.h"

#include "common/Account.h"
#include "common/Base64.h"
#include "vantled/base/Clock.h"
#include "common/Log.h"
#include "common/Random.h"
#include "vantled/protocol/Client.h"
#include "vantled/protocol/ClientHub.h"
#include "vantled/protocol/RpcError.h"
#include "vantled/terminals/TerminalOutputForms.h"
#include "vantled/transport/EventLoop.h"

#include <algorithm>

extern char **environ;

namespace {

// The '=' is part of the compared name, so "HOME=/x" is replaced by a "HOME=" entry in the set but
// "HOMEPAGE=x" is not.
bool replacesEntry(const std::string &entry, const std::vector<std::string> &set)
{
    const size_t eq = entry.find('=');
    const std::string name = entry.substr(0, eq == std::string::npos ? entry.size() : eq + 1);
    return std::any_of(set.begin(), set.end(), [&](const std::string &s) { return s.starts_with(name); });
}

std::string baseName(const std::string &path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

TerminalBook::Shell TerminalBook::loginShell()
{
    const Account account = Account::current();
    Shell shell;
    // The program is executed by path without a PATH search, so anything but an absolute path
    // falls back to /bin/sh.
    shell.program = account.shell.empty() || account.shell[0] != '/' ? "/bin/sh" : account.shell;
    shell.home = account.home;
    std::vector<std::string> set = {"TERM=xterm-256color", "COLORTERM=truecolor", "SHELL=" + shell.program,
                                    "HOME=" + account.home};
    if (!account.name.empty()) {
        set.push_back("USER=" + account.name);
        set.push_back("LOGNAME=" + account.name);
    }
    // Inherited entries that `set` overrides are dropped, not just followed by the new ones, since
    // a lookup commonly stops at the first match.
    for (char **entry = environ; entry && *entry; ++entry) {
        const std::string text(*entry);
        if (text.find('=') != std::string::npos && !replacesEntry(text, set))
            shell.env.push_back(text);
    }
    shell.env.insert(shell.env.end(), set.begin(), set.end());
    if (std::none_of(shell.env.begin(), shell.env.end(), [](const std::string &e) { return e.starts_with("PATH="); }))
        shell.env.push_back("PATH=/usr/local/bin:/usr/bin:/bin");
    return shell;
}

TerminalBook::TerminalBook(EventLoop &loop, ClientHub &clients, Shell shell)
    : m_loop(loop), m_clients(clients), m_shell(std::move(shell))
{
    // The callback captures this, so the book must exist for as long as the hub can call it.
    m_clients.onClientClosed([this](Client &client) {
        for (auto &[id, terminal] : m_terminals)
            terminal->attached.erase(client.number());
    });
}

TerminalBook::~TerminalBook() = default;

Terminal &TerminalBook::create(int cols, int rows, const std::string &folder, std::optional<std::string> fromChat)
{
    PtyProcess::Launch launch;
    // The real path goes to execve while argv[0] gets a leading dash: /bin/bash runs as "-bash",
    // which tells the shell to act as a login shell.
    launch.program = m_shell.program;
    // A login shell, as sshd starts one.
    launch.argv = {"-" + baseName(m_shell.program)};
    launch.env = m_shell.env;
    launch.folder = folder;
    launch.cols = cols;
    launch.rows = rows;
    Terminal::Info info;
    // The number is used up even if launch() throws, so titles can skip one.
    info.title = "Terminal " + std::to_string(++m_count);
    info.fromChat = std::move(fromChat);
    return this->launch(std::move(launch), std::move(info));
}

Terminal &TerminalBook::startSignIn(int cols, int rows, const std::string &folder, const std::vector<std::string> &command,
                                    const std::string &path, const std::string &agent, std::function<void(Terminal &)> ended)
{
    if (command.empty() || command[0].empty() || command[0][0] != '/')
        throw RpcFailure(rpc::internalError, "The sign-in program was not found.");
    PtyProcess::Launch launch;
    launch.program = command[0];
    launch.argv = command;
    // The shell's PATH is taken out first, so that the sign-in program sees only the one given
    // here.
    for (const std::string &entry : m_shell.env)
        if (!entry.starts_with("PATH="))
            launch.env.push_back(entry);
    launch.env.push_back("PATH=" + path);
    launch.folder = folder;
    launch.cols = cols;
    launch.rows = rows;
    Terminal::Info info;
    info.title = "Sign-in";
    info.signIn = agent;
    Terminal &made = this->launch(std::move(launch), std::move(info));
    // The id exists only once launch() has returned, and a failed start throws before this, so no
    // watcher is left without a terminal.
    if (ended)
        m_endWatchers[made.info().id] = std::move(ended);
    return made;
}

Terminal &TerminalBook::launch(PtyProcess::Launch launch, Terminal::Info info)
{
    PtyProcess process;
    std::string error;
    if (!PtyProcess::start(launch, process, &error)) {
        VLOG_ERROR("cannot start a terminal: %s", error.c_str());
        throw RpcFailure(rpc::internalError, "The terminal could not be started.", error);
    }
    info.id = "t-" + randomHex(6);
    info.cwd = launch.folder;
    info.cols = launch.cols;
    info.rows = launch.rows;
    info.createdAt = info.updatedAt = m_loop.clock().wallMillis();
    Terminal::Handlers handlers;
    handlers.output = [this](Terminal &t, int64_t offset, std::string_view bytes) { output(t, offset, bytes); };
    handlers.exited = [this](Terminal &t) { exited(t); };
    // From here the Terminal owns the descriptors in `process` and closes them itself.
    auto terminal = std::make_unique<Terminal>(m_loop, std::move(info), process, std::move(handlers));
    // The object lives on the heap, so this reference stays good when the pointer moves into the
    // map.
    Terminal &made = *terminal;
    m_order.push_back(made.info().id);
    m_terminals[made.info().id] = std::move(terminal);
    VLOG_INFO("terminal %s started (process %d)", made.info().id.c_str(), int(made.pid()));
    return made;
}

Terminal &TerminalBook::require(const std::string &id)
{
    const auto found = m_terminals.find(id);
    if (found == m_terminals.end())
        throw RpcFailure(rpc::notFound, "No such terminal.", id);
    return *found->second;
}

json::Value TerminalBook::list() const
{
    json::Value list = json::Value::array();
    for (const std::string &id : m_order)
        list.push(m_terminals.at(id)->toJson());
    return list;
}

// `after` is the stream offset the client already has. With 5,000,000 bytes written and a ring of
// 4,194,304, the oldest byte held is 805,696: asking for 100,000 replays from 805,696 with
// truncated set, while asking for 6,000,000 is lowered to the end and replays nothing.
json::Value TerminalBook::attach(const std::shared_ptr<Client> &client, Terminal &terminal, std::optional<int64_t> after)
{
    const OutputRing &ring = terminal.ring();
    const int64_t wanted = std::clamp<int64_t>(after.value_or(0), 0, ring.end());
    // Bytes after `wanted` that are no longer held: the replay starts later than asked.
    const bool truncated = wanted < ring.start();
    const int64_t from = std::max(wanted, ring.start());
    // Nothing is read from the terminal between this and the replay below, so the client's live
    // output continues exactly where the replay stops.
    terminal.attached[client->number()] = client;
    json::Value reply = json::Value::object();
    reply.set("terminal", terminal.toJson());
    reply.set("offset", from);
    reply.set("replay", base64Encode(ring.from(from)));
    reply.set("truncated", truncated);
    reply.set("alternate_screen", terminal.alternateScreen());
    return reply;
}

void TerminalBook::detach(uint64_t client, Terminal &terminal)
{
    // Reading is not resumed here, even if this client was the one holding it up; the next pump()
    // does that.
    terminal.attached.erase(client);
}

void TerminalBook::close(Terminal &terminal)
{
    // A copy, because the erase at the end destroys the terminal and its id. The caller's
    // reference is dead after that.
    const std::string id = terminal.info().id;
    VLOG_INFO("terminal %s closed", id.c_str());
    m_order.erase(std::remove(m_order.begin(), m_order.end(), id), m_order.end());
    // Closing does not run the exited handler, so the end watcher is dropped without being called.
    m_endWatchers.erase(id);
    m_outputWatchers.erase(id);
    m_terminals.erase(id);
}

void TerminalBook::changed()
{
    json::Value params = json::Value::object();
    params.set("terminals", list());
    m_clients.notifyGreeted("terminals.changed", params);
}

void TerminalBook::watchOutput(const std::string &id, std::function<void(std::string_view)> watch)
{
    // One watcher per terminal: a second call replaces the first.
    m_outputWatchers[id] = std::move(watch);
}

void TerminalBook::output(Terminal &terminal, int64_t offset, std::string_view bytes)
{
    // The watcher gets the bytes even when no client is attached.
    if (const auto watcher = m_outputWatchers.find(terminal.info().id); watcher != m_outputWatchers.end()) {
        // Called through a copy, since erasing the map entry would destroy the function while it
        // runs.
        const auto watch = watcher->second; // it may stop watching
        watch(bytes);
    }
    if (terminal.attached.empty())
        return;
    // Each form is made once, for the first client that reads it.
    std::optional<std::string> data;
    std::optional<std::vector<std::string>> text;
    bool behind = false;
    for (auto it = terminal.attached.begin(); it != terminal.attached.end();) {
        const auto client = it->second.lock();
        if (!client || !client->isOpen()) {
            // Clients that are gone or closed are weeded out here as they are met.
            it = terminal.attached.erase(it);
            continue;
        }
        if (client->hasFeature(terminal_output::textFeature)) {
            if (!text)
                text = terminal_output::textParams(terminal.info().id, offset, bytes);
            for (const std::string &params : *text)
                client->notifyText("terminal.output", params);
        } else {
            if (!data)
                data = terminal_output::dataParams(terminal.info().id, offset, bytes);
            client->notifyText("terminal.output", *data);
        }
        // One slow client is enough to hold the terminal for everyone attached. Once reading
        // stops, the kernel's buffer fills and the program blocks on its writes. The readOutput()
        // turn in progress still runs to its own limit, so more output can arrive after the hold.
        behind = behind || client->pendingOutput() > holdAbove;
        ++it;
    }
    if (behind)
        terminal.setReading(false);
}

bool TerminalBook::clientsCaughtUp(Terminal &terminal)
{
    // Gone or closed clients do not count, and with nobody attached the answer is true, so a held
    // terminal does not stay stuck after its clients leave.
    for (const auto &[number, weak] : terminal.attached) {
        const auto client = weak.lock();
        if (client && client->isOpen() && client->pendingOutput() > resumeBelow)
            return false;
    }
    return true;
}

// A held terminal is not watched for output, so output() cannot resume it; this has to be called
// as the clients' queues drain.
void TerminalBook::pump()
{
    for (auto &[id, terminal] : m_terminals)
        if (!terminal->reading() && clientsCaughtUp(*terminal))
            terminal->setReading(true);
}

// Called at the end of Terminal::finish(), when the last output has been handed on and the record
// already says ended. The terminal stays in the list, with its replay, until close().
void TerminalBook::exited(Terminal &terminal)
{
    terminal.info().updatedAt = m_loop.clock().wallMillis();
    VLOG_INFO("terminal %s ended with %d", terminal.info().id.c_str(), terminal.info().exitCode.value_or(-1));
    json::Value params = json::Value::object();
    params.set("terminal_id", terminal.info().id);
    if (terminal.info().exitCode)
        params.set("code", *terminal.info().exitCode);
    m_clients.notifyGreeted("terminal.exit", params);
    changed();
    if (const auto watcher = m_endWatchers.find(terminal.info().id); watcher != m_endWatchers.end()) {
        // Moved out and erased before the call, so it runs at most once and may itself change
        // m_endWatchers.
        const auto ended = std::move(watcher->second);
        m_endWatchers.erase(watcher);
        ended(terminal);
    }
}

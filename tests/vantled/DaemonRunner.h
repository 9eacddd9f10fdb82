#pragma once

// vantled as a child process of a test, and a plain client of its socket (no Qt): the tests of the
// daemon's own program, its crash safety and its smoke test on other machines use them.

#include "common/Json.h"

#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace vantled_test {

// A private temporary folder (0700) in `under`, removed with everything in it when it goes.
class TempFolder {
public:
    explicit TempFolder(const std::string &under = "/tmp");
    ~TempFolder();
    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The path of the program under test: $VANTLED_SMOKE_BINARY when set, else the one built here.
std::string daemonBinary();
// A program that runs it (qemu-aarch64-static for another machine's build), or empty.
std::string daemonRunner();

struct RunResult {
    int status = -1; // exit status, or -1 when it did not exit
    std::string out;
    std::string err;
};
// Runs the daemon program with `args` to its end (at most `timeoutMs`).
RunResult runDaemonCommand(const std::vector<std::string> &args, const std::vector<std::string> &env = {}, int timeoutMs = 20000);
// Runs any program (found on PATH) with `line` the same way.
RunResult runProgram(const std::vector<std::string> &line, const std::vector<std::string> &env = {}, int timeoutMs = 20000);

class DaemonProcess {
public:
    // Starts "vantled --foreground --socket <folder>/v.sock --home <folder>/data" and waits for
    // its "listening" line; `extra` goes on the command line too (--test-hooks, ...).
    // `env` ("NAME=value") is set in its environment; without HOME there, its home is
    // <folder>/home (made).
    explicit DaemonProcess(const std::string &folder, std::vector<std::string> extra = {"--test-hooks"},
                           const std::vector<std::string> &env = {});
    // The daemon started by the whole command line `line` (a program of the test's own, as
    // another user), listening on `socket`, its standard error in `errorsPath`.
    DaemonProcess(const std::vector<std::string> &line, const std::string &socket, const std::string &errorsPath,
                  const std::vector<std::string> &env);
    ~DaemonProcess();
    bool listening() const { return m_listening; }
    const std::string &socket() const { return m_socket; }
    pid_t pid() const { return m_pid; }
    // SIGKILL, and waits for it.
    void kill();
    // SIGTERM, and waits for it; its exit status.
    int stop();
    // What it wrote on standard error so far.
    std::string errors() const;

private:
    void start(const std::vector<std::string> &line, const std::string &socket, const std::string &errorsPath,
               const std::vector<std::string> &env);

    pid_t m_pid = -1;
    int m_out = -1;
    std::string m_socket;
    std::string m_errorsPath;
    bool m_listening = false;
};

// A client of the daemon's socket that sends requests and reads lines, every read bounded by a
// generous guard.
class RawClient {
public:
    explicit RawClient(const std::string &socket);
    ~RawClient();
    bool connected() const { return m_fd >= 0; }
    void sendLine(const std::string &line);
    // Sends a request; its id.
    int64_t send(const std::string &method, const json::Value &params = json::Value::object());
    // The next message; none on timeout or end of the link.
    std::optional<json::Value> next(int timeoutMs = 20000);
    // Reads until the reply to `id`; the messages read before it are kept in `before`.
    std::optional<json::Value> replyTo(int64_t id, std::vector<json::Value> *before = nullptr, int timeoutMs = 20000);
    // Sends and waits for the reply; the whole reply message.
    json::Value call(const std::string &method, const json::Value &params = json::Value::object());
    // hello (naming `features`), then the greeting's result.
    json::Value hello(const std::vector<std::string> &features = {});
    bool closedByPeer();

private:
    std::optional<std::string> line(int timeoutMs);
    int m_fd = -1;
    int64_t m_nextId = 1;
    std::string m_buffer;
    bool m_eof = false;
};

json::Value object(std::initializer_list<std::pair<const char *, json::Value>> members);

// The first process `ancestor` started (a child, a child's, ...) whose command line (each word
// followed by a space) holds `words`; -1 when there is none.
int startedBy(int ancestor, const std::string &words);

} // namespace vantled_test

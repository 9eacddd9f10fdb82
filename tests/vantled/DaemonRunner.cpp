/*
 * Runs programs as child processes and talks to the daemon over its Unix socket, one JSON message
 * per line. runProgram and DaemonProcess::start both fork and hand the child to exec, but the
 * first waits for the program to end while the second returns once the daemon has printed its
 * first line. A RawClient connects in its constructor, so the daemon must be listening before one
 * is made. Its reading methods all draw on line() and the shared m_buffer: a message taken by one
 * of them is gone for the others.
 */
#include "DaemonRunner.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <dirent.h>
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantled_test {

namespace {

// The steady clock keeps deadlines right when the wall clock is changed during a test.
int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The daemon's command line: its runner first, when there is one.
std::vector<std::string> commandLine(const std::vector<std::string> &args)
{
    std::vector<std::string> line;
    if (!daemonRunner().empty())
        line.push_back(daemonRunner());
    line.push_back(daemonBinary());
    line.insert(line.end(), args.begin(), args.end());
    return line;
}

// Runs in the forked child only. putenv keeps the pointer it is given instead of copying, which
// works here because `env` stays alive until execvp replaces the process. When execvp fails, _exit
// ends the child without running the exit handlers and buffer flushes it inherited from the test
// process.
[[noreturn]] void exec(const std::vector<std::string> &line, const std::vector<std::string> &env)
{
    for (const std::string &e : env)
        ::putenv(const_cast<char *>(e.c_str()));
    std::vector<char *> argv;
    for (const std::string &a : line)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

// Stops at the end of the stream or at an error. On a non-blocking descriptor "nothing there now"
// is such an error, and runProgram relies on that to return while a writer still holds the pipe.
std::string readAll(int fd)
{
    std::string out;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(n));
    return out;
}

} // namespace

TempFolder::TempFolder(const std::string &under)
{
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable string.
    std::string name = under + "/vantled-test-XXXXXX";
    if (!::mkdtemp(name.data()))
        throw std::runtime_error("no temporary folder");
    m_path = name;
}

// FTW_DEPTH visits a folder's contents before the folder, so each one is empty when remove reaches
// it. FTW_PHYS removes symbolic links themselves and leaves what they point to alone.
TempFolder::~TempFolder()
{
    ::nftw(
        m_path.c_str(), [](const char *path, const struct stat *, int, FTW *) { return ::remove(path); }, 16,
        FTW_DEPTH | FTW_PHYS);
}

std::string daemonBinary()
{
    // A variable that is set but empty counts as not set.
    const char *given = std::getenv("VANTLED_SMOKE_BINARY");
    return given && *given ? given : VANTLED_PATH;
}

std::string daemonRunner()
{
    const char *given = std::getenv("VANTLED_SMOKE_RUNNER");
    return given ? given : "";
}

RunResult runDaemonCommand(const std::vector<std::string> &args, const std::vector<std::string> &env, int timeoutMs)
{
    return runProgram(commandLine(args), env, timeoutMs);
}

// A program ended by a signal gives status -1. One that outlives the timeout is killed and reaped,
// its status keeps the value RunResult starts with, and what it wrote until then is still
// returned.
RunResult runProgram(const std::vector<std::string> &line, const std::vector<std::string> &env, int timeoutMs)
{
    int out[2], err[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::close(out[0]);
        ::close(err[0]);
        exec(line, env);
    }
    ::close(out[1]);
    ::close(err[1]);
    RunResult result;
    const int64_t deadline = nowMs() + timeoutMs;
    int status = 0;
    for (;;) {
        // WNOHANG returns at once while the program runs, so the deadline is looked at about every
        // 10 ms.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            break;
        }
        if (nowMs() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            break;
        }
        ::usleep(10 * 1000);
    }
    // "start" leaves a daemon behind that keeps the pipes open: read what is there now.
    ::fcntl(out[0], F_SETFL, O_NONBLOCK);
    ::fcntl(err[0], F_SETFL, O_NONBLOCK);
    result.out = readAll(out[0]);
    result.err = readAll(err[0]);
    ::close(out[0]);
    ::close(err[0]);
    return result;
}

DaemonProcess::DaemonProcess(const std::string &folder, std::vector<std::string> extra, const std::vector<std::string> &env)
{
    std::vector<std::string> args{"--foreground", "--socket", folder + "/v.sock", "--home", folder + "/data"};
    args.insert(args.end(), extra.begin(), extra.end());
    // A home of its own unless the test names one: its agents keep their state there, as on a
    // person's server, and never in the home of the account the tests run as.
    std::vector<std::string> environment = env;
    // rfind with position 0 is a prefix test: "HOME=/x" matches, "MYHOME=/x" does not.
    if (std::none_of(env.begin(), env.end(), [](const std::string &e) { return e.rfind("HOME=", 0) == 0; })) {
        ::mkdir((folder + "/home").c_str(), 0700);
        environment.push_back("HOME=" + folder + "/home");
    }
    start(commandLine(args), folder + "/v.sock", folder + "/daemon-errors.log", environment);
}

DaemonProcess::DaemonProcess(const std::vector<std::string> &line, const std::string &socket, const std::string &errorsPath,
                             const std::vector<std::string> &env)
{
    start(line, socket, errorsPath, env);
}

void DaemonProcess::start(const std::vector<std::string> &line, const std::string &socket, const std::string &errorsPath,
                          const std::vector<std::string> &env)
{
    m_socket = socket;
    m_errorsPath = errorsPath;
    int out[2];
    if (::pipe(out) != 0)
        return;
    m_pid = ::fork();
    // The daemon is killed when its parent dies, so a crashed test run leaves none behind. Its
    // errors go to a file opened for appending, so a second daemon on the same folder adds to the
    // first one's text.
    if (m_pid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::dup2(out[1], 1);
        const int err = ::open(m_errorsPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        ::dup2(err, 2);
        ::close(out[0]);
        exec(line, env);
    }
    ::close(out[1]);
    // The read end stays open until the destructor; with it closed, a later write by the daemon to
    // its standard output would raise SIGPIPE.
    m_out = out[0];
    // Under qemu the daemon starts slowly: the guard is generous.
    std::string said;
    const int64_t deadline = nowMs() + 60000;
    // Ends at the first newline, at the deadline, or when the daemon exits and the pipe reports
    // its end. In the last two cases m_listening normally stays false and errors() tells why.
    while (said.find('\n') == std::string::npos && nowMs() < deadline) {
        pollfd p{m_out, POLLIN, 0};
        if (::poll(&p, 1, 200) > 0) {
            char buffer[256];
            const ssize_t n = ::read(m_out, buffer, sizeof buffer);
            if (n <= 0)
                break;
            said.append(buffer, size_t(n));
        }
    }
    m_listening = said.rfind("listening ", 0) == 0;
}

DaemonProcess::~DaemonProcess()
{
    kill();
    if (m_out >= 0)
        ::close(m_out);
}

// Waiting for the process means it is really gone before a test starts another on the same folder.
// Setting m_pid to -1 makes a second call, such as the destructor's, do nothing instead of
// signalling a pid that may since belong to another process.
void DaemonProcess::kill()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

// Gives the daemon's exit code, or -1 when none was running or a signal ended it. The wait has no
// time limit.
int DaemonProcess::stop()
{
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string DaemonProcess::errors() const
{
    const int fd = ::open(m_errorsPath.c_str(), O_RDONLY);
    if (fd < 0)
        return {};
    std::string text = readAll(fd);
    ::close(fd);
    return text;
}

RawClient::RawClient(const std::string &socket)
{
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address was zeroed and its last byte is never written, so the path stays terminated.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    if (::connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

RawClient::~RawClient()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

// send may take only part of the text, so the loop goes on from `sent`. With MSG_NOSIGNAL a daemon
// that was killed causes an error here, not a SIGPIPE that would end the test run; the caller
// notices by the reply that doesn't come.
void RawClient::sendLine(const std::string &line)
{
    std::string text = line + "\n";
    size_t sent = 0;
    while (sent < text.size()) {
        const ssize_t n = ::send(m_fd, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += size_t(n);
    }
}

int64_t RawClient::send(const std::string &method, const json::Value &params)
{
    const int64_t id = m_nextId++;
    json::Value message = json::Value::object();
    message.set("jsonrpc", "2.0");
    message.set("id", id);
    message.set("method", method);
    message.set("params", params);
    sendLine(json::write(message));
    return id;
}

// Buffered lines are handed out before m_eof is looked at, so whatever arrived before the daemon
// died is still delivered. With "a\nb\nc" in the buffer, two calls give "a" and "b"; "c" waits for
// its newline and is never returned if the link ends first.
std::optional<std::string> RawClient::line(int timeoutMs)
{
    const int64_t deadline = nowMs() + timeoutMs;
    for (;;) {
        const auto newline = m_buffer.find('\n');
        if (newline != std::string::npos) {
            std::string text = m_buffer.substr(0, newline);
            m_buffer.erase(0, newline + 1);
            return text;
        }
        if (m_eof)
            return std::nullopt;
        const int64_t left = deadline - nowMs();
        if (left <= 0)
            return std::nullopt;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, int(std::min<int64_t>(left, 1000))) <= 0)
            continue;
        char buffer[65536];
        const ssize_t n = ::read(m_fd, buffer, sizeof buffer);
        if (n <= 0) {
            m_eof = true;
            continue;
        }
        m_buffer.append(buffer, size_t(n));
    }
}

std::optional<json::Value> RawClient::next(int timeoutMs)
{
    const auto text = line(timeoutMs);
    if (!text)
        return std::nullopt;
    return json::parse(*text);
}

// The timeout applies to each message, not to the whole wait. A message that has a "method" is not
// taken for the reply even if its id matches. Messages passed over go to `before` in order of
// arrival, or are dropped when it is null.
std::optional<json::Value> RawClient::replyTo(int64_t id, std::vector<json::Value> *before, int timeoutMs)
{
    for (;;) {
        auto message = next(timeoutMs);
        if (!message)
            return std::nullopt;
        if ((*message)["id"].isInteger() && (*message)["id"].asInt() == id && !message->find("method"))
            return message;
        if (before)
            before->push_back(std::move(*message));
    }
}

// Notifications that arrive ahead of the reply are lost here; a test that needs them uses send and
// replyTo with `before`. No reply in time gives a default Value.
json::Value RawClient::call(const std::string &method, const json::Value &params)
{
    const auto reply = replyTo(send(method, params));
    return reply ? *reply : json::Value();
}

json::Value RawClient::hello(const std::vector<std::string> &features)
{
    json::Array named;
    for (const std::string &feature : features)
        named.emplace_back(feature);
    return call(
        "hello",
        object({{"client", "vantled test"}, {"protocol_version", 1}, {"features", json::Value(std::move(named))}}))["result"];
}

// Throws away waiting lines until none comes for 5 seconds or the link ends. False means the link
// was merely quiet.
bool RawClient::closedByPeer()
{
    while (line(5000)) {
    }
    return m_eof;
}

json::Value object(std::initializer_list<std::pair<const char *, json::Value>> members)
{
    json::Value o = json::Value::object();
    for (const auto &[key, value] : members)
        o.set(key, value);
    return o;
}

// Takes a snapshot of /proc first, then follows parents upwards. With ancestor 100 and the chain
// 100, 120, 130, process 130 steps to 120, then to 100, and counts. The ancestor itself is not a
// candidate, and the lowest matching pid is returned, or -1.
int startedBy(int ancestor, const std::string &words)
{
    std::map<int, std::pair<int, std::string>> processes; // pid -> parent, command line
    DIR *proc = ::opendir("/proc");
    while (dirent *entry = proc ? ::readdir(proc) : nullptr) {
        const std::string name = entry->d_name;
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const auto read = [](const std::string &path) {
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            std::string text = fd < 0 ? std::string() : readAll(fd);
            if (fd >= 0)
                ::close(fd);
            return text;
        };
        const std::string stat = read("/proc/" + name + "/stat");
        // The name in parentheses may hold spaces and ')' itself, so the search is for the last
        // one: "42 (a) b) S 7" leaves " S 7", and the parent is 7. A process that ended meanwhile
        // reads as empty and is skipped.
        const size_t close = stat.rfind(')');
        int parent = -1;
        if (close == std::string::npos || std::sscanf(stat.c_str() + close + 1, " %*c %d", &parent) != 1)
            continue;
        std::string cmdline = read("/proc/" + name + "/cmdline");
        // The kernel separates arguments with zero bytes; as spaces, `words` can span several
        // arguments.
        for (char &c : cmdline)
            if (c == '\0')
                c = ' ';
        processes[std::stoi(name)] = {parent, cmdline};
    }
    if (proc)
        ::closedir(proc);
    for (const auto &[pid, process] : processes) {
        int up = process.first;
        // The step limit guarantees an end, as the entries were read at different moments and need
        // not form a proper tree. A parent missing from the snapshot becomes -1, which stops the
        // climb.
        for (int step = 0; step < 64 && up > 1 && up != ancestor; ++step)
            up = processes.count(up) ? processes[up].first : -1;
        if (up == ancestor && process.second.find(words) != std::string::npos)
            return pid;
    }
    return -1;
}

} // namespace vantled_test

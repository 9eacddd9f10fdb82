/*
 * Runs the service as a child process and talks HTTP/1.1 to it on loopback. The constructor of
 * ServiceProcess forks, execs the binary and waits for the line that names its port and, over TLS,
 * its pin; callers pass that port on to the exchanges. Every exchange opens its own connection and
 * reads until the peer closes, and request splits what came into a Reply. Device adds signed
 * headers whose counter rises with each request, so one Device has to be kept across calls. Memory
 * and CPU time come from /proc by pid.
 */
#include "ServiceRunner.h"

#include "common/Base64.h"

#include <sodium.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace service_test {

// mkdtemp writes the chosen name over the X's, so the pattern is a writable array. If it fails,
// the path stays empty.
TempFolder::TempFolder()
{
    char pattern[] = "/tmp/vantle-service-test-XXXXXX";
    const char *made = mkdtemp(pattern);
    m_path = made ? made : "";
}

TempFolder::~TempFolder()
{
    // The error_code overload reports a failed removal here instead of throwing out of a
    // destructor.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

ServiceProcess::ServiceProcess(const std::string &data, std::vector<std::string> extra, ProcessSetting setting)
{
    int out[2];
    if (pipe(out) != 0)
        return;
    // VANTLE_SERVICE_BINARY runs another build of the service (a benchmark's old and new side by side).
    const char *binary = std::getenv("VANTLE_SERVICE_BINARY");
    // Port 0 lets the kernel pick a free port, so several services can run at once; the real one
    // is read from the output below.
    std::vector<std::string> args = {binary && *binary ? binary : VANTLE_SERVICE_PATH, "serve", "--data", data, "--port", "0"};
    args.insert(args.end(), extra.begin(), extra.end());
    // Its relay keeps no margin of the disk it shares with the rest of the machine (made before
    // the fork: the child only execs).
    std::vector<std::string> environment = {"VANTLE_SERVICE_RELAY_LEAST_FREE=0"};
    // The 32 characters include the "=", so only this exact variable is dropped and the child sees
    // one value for it, the 0 above.
    for (char **entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "VANTLE_SERVICE_RELAY_LEAST_FREE=", 32) != 0)
            environment.emplace_back(*entry);
    // These pointers reach into the strings of environment, which must not grow from here on: a
    // reallocation could move their characters.
    std::vector<char *> envp;
    for (auto &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    m_pid = fork();
    if (m_pid == 0) {
        // A test that crashes takes its service with it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        if (!setting.log.empty()) {
            // Close-on-exec applies to this descriptor only. The copy dup2 makes as stderr lacks
            // the flag and stays open in the service.
            const int log = open(setting.log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (log >= 0)
                dup2(log, 2);
        }
        if (setting.files) {
            // Soft and hard limit are equal, so an unprivileged service cannot raise it again.
            // Zero in the setting leaves the inherited limit.
            const rlimit files{setting.files, setting.files};
            setrlimit(RLIMIT_NOFILE, &files);
        }
        if (setting.fileSize) {
            // A write past the limit then fails with EFBIG, as on a full disk, instead of
            // ending the process.
            signal(SIGXFSZ, SIG_IGN);
            // An ignored signal stays ignored across execve, which is why setting it in the child
            // is enough.
            const rlimit size{setting.fileSize, setting.fileSize};
            setrlimit(RLIMIT_FSIZE, &size);
        }
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        // Reached only when execve fails. _exit skips the exit handlers and stdio buffers copied
        // from the test; the pipe then closes and the parent stops waiting.
        _exit(127);
    }
    // With the parent's write end still open, a service that died early would never show as end of
    // file, and the loop would run its full 20 seconds.
    close(out[1]);
    std::string line;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < until) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 200) <= 0)
            continue;
        char buffer[512];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        line.append(buffer, size_t(n));
    }
    close(out[0]);
    // The port follows the last colon before " pin", or the last of all without a pin. In "x:80
    // pin ab" the search starts at 4 and finds the colon at 1; atoi then reads 80 and stops at the
    // space.
    const size_t colon = line.rfind(':', line.find(" pin") == std::string::npos ? line.size() : line.find(" pin"));
    if (line.find("listening on") == std::string::npos || colon == std::string::npos)
        return;
    m_port = uint16_t(std::atoi(line.c_str() + colon + 1));
    if (const size_t pin = line.find(" pin "); pin != std::string::npos)
        m_pin = line.substr(pin + 5, line.find('\n') - pin - 5);
}

ServiceProcess::~ServiceProcess()
{
    // Waiting for the exit means that a data folder destroyed after this object is no longer in
    // use.
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        waitpid(m_pid, &status, 0);
    }
}

void ServiceProcess::kill()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        int status = 0;
        waitpid(m_pid, &status, 0);
        // Once reaped, the pid may be given to another process; -1 keeps the destructor from
        // signalling it.
        m_pid = -1;
    }
}

bool ServiceProcess::running()
{
    if (m_pid <= 0)
        return false;
    int status = 0;
    // WNOHANG returns 0 while the service lives. The call that finds it ended also reaps it, so
    // the pid is forgotten here too.
    if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_pid = -1;
        return false;
    }
    return true;
}

// Parses anew on each call and returns a copy, so keep the result in a variable before iterating
// over its parts. A body that is no JSON gives a default Value.
json::Value Reply::json() const
{
    auto v = json::parse(body);
    return v ? *v : json::Value();
}

std::string Reply::error() const
{
    return json()["error"].asString();
}

int connectTo(uint16_t port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

long rssKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    // For "VmRSS: 5120 kB" atol skips the blanks after the label and returns 5120. A process that
    // is gone, or has ended but is not yet reaped, has no such line and gives -1.
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

double cpuSeconds(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    // The fields after the command's name (which may hold spaces) end at its last ")".
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    // Pid and name are fields 1 and 2, so counting starts at 3. Fields 14 and 15 are user and
    // system time in clock ticks: 250 and 50 at 100 ticks a second make 3.0.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stoull(field);
        if (i == 15)
            system = std::stoull(field);
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

namespace {

bool sendAll(int fd, const std::string &bytes)
{
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection
        // closed by the peer into an error instead of a SIGPIPE that would end the test.
        const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += size_t(n);
    }
    return true;
}
} // namespace

std::string rawExchange(uint16_t port, const std::string &bytes, int timeoutMs)
{
    const int fd = connectTo(port);
    if (fd < 0)
        return {};
    // The result is ignored because the service may refuse a large body and close before reading
    // it all; its answer is still worth reading. The timeout counts from after the sending.
    sendAll(fd, bytes);
    std::string got;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < until) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0)
            continue;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        got.append(buffer, size_t(n));
    }
    close(fd);
    return got;
}

Reply request(uint16_t port, const std::string &method, const std::string &target, const std::string &body,
              const std::vector<std::pair<std::string, std::string>> &headers)
{
    // "Connection: close" is what ends the read in rawExchange; on a connection kept open it would
    // wait out its timeout.
    std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const auto &[name, value] : headers)
        text += name + ": " + value + "\r\n";
    text += "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    const std::string got = rawExchange(port, text, 30000);
    Reply reply;
    // No answer, or one that is not HTTP/1.1, returns the Reply as constructed. Otherwise the
    // status starts at character 9: "HTTP/1.1 403 Forbidden" gives 403.
    if (got.rfind("HTTP/1.1 ", 0) != 0)
        return reply;
    reply.status = std::atoi(got.c_str() + 9);
    const size_t end = got.find("\r\n\r\n");
    reply.head = got.substr(0, end);
    if (end != std::string::npos)
        reply.body = got.substr(end + 4);
    return reply;
}

std::string Reply::header(const std::string &name) const
{
    auto lower = [](std::string text) {
        for (char &c : text)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    // The colon belongs to the match, so "X-A" does not find "X-Ab: 1". Names compare without
    // regard to case, the first match wins, and a missing header looks the same as an empty one.
    const std::string wanted = lower(name) + ":";
    // Starting at the first line break skips the status line. The head was cut before its final
    // break, so the last header runs to the end.
    size_t at = head.find("\r\n");
    while (at != std::string::npos) {
        const size_t next = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        if (lower(line.substr(0, wanted.size())) == wanted) {
            const size_t value = line.find_first_not_of(' ', wanted.size());
            return value == std::string::npos ? std::string() : line.substr(value);
        }
        at = next;
    }
    return {};
}

Device::Device()
{
    crypto_sign_keypair(m_public, m_secret);
}

std::string Device::publicKey() const
{
    return base64Encode(std::string_view(reinterpret_cast<const char *>(m_public), sizeof m_public));
}

std::string Device::signText(const std::string &text) const
{
    unsigned char sig[crypto_sign_BYTES];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char *>(text.data()), text.size(), m_secret);
    return base64Encode(std::string_view(reinterpret_cast<const char *>(sig), sizeof sig));
}

std::vector<std::pair<std::string, std::string>> Device::sign(const std::string &method, const std::string &target,
                                                              const std::string &body)
{
    // Raised before signing, so even a refused request uses up its number.
    ++counter;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char *>(body.data()), body.size());
    char hex[sizeof digest * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    // The signature covers these fields in this order, the body through its SHA-256 in hex.
    // Method, target and body must therefore be sent exactly as signed, which call ensures.
    const std::string text = "vantle-request-v1\n" + method + "\n" + target + "\n" + id + "\n" + std::to_string(counter) + "\n"
        + std::to_string(epoch) + "\n" + hex;
    return {{"X-Vantle-Device", id},
            {"X-Vantle-Counter", std::to_string(counter)},
            {"X-Vantle-Epoch", std::to_string(epoch)},
            {"X-Vantle-Signature", signText(text)}};
}

Reply Device::call(uint16_t port, const std::string &method, const std::string &target, const std::string &body)
{
    return request(port, method, target, body, sign(method, target, body));
}

// n counts the bytes before encoding; the text is about a third longer, 12 characters for 9 bytes.
std::string bytes64(size_t n, char fill)
{
    return base64Encode(std::string(n, fill));
}

std::string accountBody(const std::string &email, const std::string &authKey, const Device &device, const std::string &name)
{
    json::Value d = json::Value::object();
    d.set("name", name);
    d.set("platform", "linux");
    d.set("publicKey", device.publicKey());
    json::Value v = json::Value::object();
    // authKey goes in as the caller gives it, while the salt and wrappedKey are fixed fillers
    // encoded here, the same for every account.
    v.set("email", email);
    v.set("salt", bytes64(16, 's'));
    v.set("opsLimit", 2);
    v.set("memLimit", 65536);
    v.set("authKey", authKey);
    v.set("wrappedKey", bytes64(72, 'w'));
    v.set("device", std::move(d));
    return json::write(v);
}

} // namespace service_test

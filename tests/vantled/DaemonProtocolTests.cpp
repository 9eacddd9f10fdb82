// What vantled does with bad input from a client: the protocol's error, and the session (and
// every other client's) goes on. The rules both daemons share are in the conformance suite.

#include "DaemonRunner.h"

#include "common/Files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace vantled_test;

// A connected socket of the daemon's, without a client around it; -1 when it does not connect.
int connectRaw(const std::string &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The daemon's resident memory in bytes (`field` "VmRSS:" now, "VmHWM:" at its peak), from /proc.
int64_t residentBytes(pid_t pid, const char *field = "VmRSS:")
{
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status").value_or("");
    const size_t at = status.find(field);
    return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + 6) * 1024;
}

int64_t nowMillis()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class DaemonProtocol : public ::testing::Test {
protected:
    TempFolder folder;
    DaemonProcess daemon{folder.path()};
    void SetUp() override { ASSERT_TRUE(daemon.listening()) << daemon.errors(); }
};

TEST_F(DaemonProtocol, BadLinesGetTheirErrorAndNeitherThisSessionNorAnotherStops)
{
    RawClient client(daemon.socket()), other(daemon.socket());
    client.hello();
    other.hello();
    struct Case {
        std::string line;
        int code;
    } cases[] = {
        {"this is not JSON", -32700},
        {"[1,2,3]", -32600},
        {R"({"jsonrpc":"2.0","id":{"x":1},"method":"sessions.list"})", -32600},
        {R"({"jsonrpc":"1.0","id":5,"method":"sessions.list"})", -32600},
        {R"({"jsonrpc":"2.0","id":6,"method":"sessions.list","params":[1]})", -32602},
        {R"({"jsonrpc":"2.0","id":7,"method":"session.attach","params":{"session_id":7}})", -32602},
        {R"({"jsonrpc":"2.0","id":8,"method":"session.attach","params":{"session_id":"s-none"}})", -32004},
        {R"({"jsonrpc":"2.0","id":9,"method":"browser.later"})", -32601},
        {"\"\xff\xfe\"", -32700},
    };
    for (const Case &c : cases) {
        client.sendLine(c.line);
        const auto answer = client.next();
        ASSERT_TRUE(answer) << c.line;
        EXPECT_EQ((*answer)["error"]["code"].asInt(), c.code) << c.line << " -> " << json::write(*answer);
    }
    // Far more than a line may hold: skipped to its end, answered, and the link stays usable.
    client.sendLine(std::string(65 * 1024 * 1024, 'x'));
    const auto huge = client.next(60000);
    ASSERT_TRUE(huge);
    EXPECT_EQ((*huge)["error"]["code"].asInt(), -32600);
    EXPECT_TRUE(client.call("sessions.list")["result"]["sessions"].isArray());
    EXPECT_TRUE(other.call("sessions.list")["result"]["sessions"].isArray());
}

TEST_F(DaemonProtocol, NotificationsAreCarriedOutButNeverAnswered)
{
    RawClient client(daemon.socket());
    client.hello();
    client.sendLine(R"({"jsonrpc":"2.0","method":"session.create","params":{"agent":"claude","cwd":"/"}})");
    std::vector<json::Value> before;
    const auto listed = client.replyTo(client.send("sessions.list"), &before);
    ASSERT_TRUE(listed);
    EXPECT_EQ((*listed)["result"]["sessions"].size(), 1u) << json::write(*listed);
    EXPECT_TRUE(before.empty()) << "nothing answered the notification: " << json::write(before.front());
}

// A client that sends request after request and reads none of the answers: once its answers
// wait, its requests wait in its socket, so it cannot grow the daemon; when it reads, every
// request it sent is answered.
TEST_F(DaemonProtocol, AClientThatNeverReadsItsAnswersCannotGrowTheDaemon)
{
    const int fd = connectRaw(daemon.socket());
    ASSERT_GE(fd, 0);
    const std::string hello = R"({"jsonrpc":"2.0","id":0,"method":"hello","params":{"client":"flood"}})"
                              "\n";
    ASSERT_EQ(::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL), ssize_t(hello.size()));
    const std::string pad(60000, 'x');
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    int64_t accepted = 0, lines = 0;
    const int64_t until = nowMillis() + 3000;
    std::string line;
    size_t at = 0;
    while (nowMillis() < until && accepted < int64_t(400) * 1024 * 1024) {
        if (at == line.size()) {
            line = R"({"jsonrpc":"2.0","id":)" + std::to_string(++lines) + R"(,"method":"test.echo","params":{"pad":")" + pad
                + "\"}}\n";
            at = 0;
        }
        const ssize_t n = ::send(fd, line.data() + at, line.size() - at, MSG_NOSIGNAL);
        if (n > 0) {
            at += size_t(n);
            accepted += n;
        } else {
            pollfd p{fd, POLLOUT, 0};
            ::poll(&p, 1, 20);
        }
    }
    const int64_t resident = residentBytes(daemon.pid());
    EXPECT_LT(accepted, int64_t(48) * 1024 * 1024) << "the daemon stopped reading the requests";
    EXPECT_LT(resident, int64_t(160) * 1024 * 1024);

    // Reading now, it gets every answer, and the daemon takes its requests again.
    ::fcntl(fd, F_SETFL, 0);
    std::string rest = line.substr(at);
    int64_t answered = -1; // the hello's answer
    std::string buffer;
    bool lastAnswered = false;
    const int64_t deadline = nowMillis() + 60000;
    while (!lastAnswered && nowMillis() < deadline) {
        pollfd p{fd, short(POLLIN | (rest.empty() ? 0 : POLLOUT)), 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        if (p.revents & POLLOUT) {
            const ssize_t n = ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                rest.erase(0, size_t(n));
        }
        if (p.revents & POLLIN) {
            char chunk[65536];
            const ssize_t n = ::read(fd, chunk, sizeof chunk);
            if (n <= 0)
                break;
            buffer.append(chunk, size_t(n));
            for (size_t nl; (nl = buffer.find('\n')) != std::string::npos; buffer.erase(0, nl + 1)) {
                const auto answer = json::parse(std::string_view(buffer.data(), nl));
                ++answered;
                if (answer && (*answer)["id"].isInteger() && (*answer)["id"].asInt() == lines)
                    lastAnswered = true;
            }
        }
    }
    ::close(fd);
    EXPECT_TRUE(lastAnswered);
    EXPECT_EQ(answered, lines) << "every request was answered";
}

// A line of countless tiny values is refused once it holds more than a request may, without
// building them all; a line longer than a request may be is skipped unread. Neither costs the
// daemon more than a bound, and the other clients go on.
TEST_F(DaemonProtocol, ALineOfCountlessValuesOrBeyondTheLongestRequestCostsABoundedAmount)
{
    RawClient client(daemon.socket()), other(daemon.socket());
    client.hello();
    other.hello();
    std::string values;
    values.reserve(30 * 1024 * 1024);
    while (values.size() < 30 * 1024 * 1024)
        values += "0,";
    values += "0";
    client.sendLine(R"({"jsonrpc":"2.0","id":2,"method":"test.echo","params":{"v":[)" + values + "]}}");
    auto answer = client.next(60000);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["error"]["code"].asInt(), -32600);
    EXPECT_NE((*answer)["error"]["message"].asString().find("more values"), std::string::npos) << json::write(*answer);
    EXPECT_LT(residentBytes(daemon.pid(), "VmHWM:"), int64_t(256) * 1024 * 1024) << "at the daemon's peak";

    client.sendLine(std::string(41 * 1024 * 1024, ' ') + "{}");
    answer = client.next(60000);
    ASSERT_TRUE(answer);
    EXPECT_EQ((*answer)["error"]["code"].asInt(), -32600);
    EXPECT_NE((*answer)["error"]["message"].asString().find("larger than 40 MiB"), std::string::npos);
    EXPECT_LT(residentBytes(daemon.pid(), "VmHWM:"), int64_t(256) * 1024 * 1024);
    EXPECT_TRUE(other.call("test.echo", object({{"on", true}}))["result"]["on"].asBool());
    EXPECT_TRUE(client.call("test.echo", object({{"on", true}}))["result"]["on"].asBool());
}

// A client that watches the chat list and reads nothing is dropped once too much waits for it;
// the others go on.
TEST_F(DaemonProtocol, AWatcherThatReadsNothingIsDroppedPastTheBound)
{
    RawClient client(daemon.socket());
    client.hello();
    client.call("test.client_output_limit", object({{"bytes", 1024 * 1024}}));
    RawClient watcher(daemon.socket());
    watcher.hello();
    watcher.call("sessions.list", object({{"watch", true}}));
    const std::string chat =
        client.call("session.create", object({{"agent", "claude"}, {"cwd", "/"}}))["result"]["session"]["id"].asString();
    const std::string title(990, 't');
    for (int i = 0; i < 3000; ++i)
        ASSERT_TRUE(
            client.call("session.rename", object({{"session_id", chat}, {"title", title + std::to_string(i)}})).find("result"));
    EXPECT_TRUE(watcher.closedByPeer());
    EXPECT_NE(daemon.errors().find("it was dropped"), std::string::npos);
    EXPECT_TRUE(client.call("sessions.list", object({})).find("result")) << "the others go on";
}

// CPU time the process used so far, in clock ticks.
int64_t cpuTicks(pid_t pid)
{
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat").value_or("");
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    // After the name: state, then fields 4 to 13; utime and stime are the 14th and 15th.
    std::istringstream rest(stat.substr(close + 2));
    std::string field;
    int64_t utime = 0, stime = 0;
    for (int n = 3; n <= 15 && rest >> field; ++n) {
        if (n == 14)
            utime = std::atoll(field.c_str());
        if (n == 15)
            stime = std::atoll(field.c_str());
    }
    return utime + stime;
}

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// More clients than the daemon may open files for: the ones past the limit are turned away at
// once, the log says so once, the loop does not spin, and the clients it has go on. The daemon
// raised its soft limit to the hard one when it started.
TEST(DaemonFiles, PastTheOpenFileLimitClientsAreTurnedAwayAndItIsLoggedOnce)
{
    TempFolder folder;
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    rlimit lowered = before;
    lowered.rlim_cur = std::min<rlim_t>(before.rlim_max, 256);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    DaemonProcess daemon(folder.path());
    ::setrlimit(RLIMIT_NOFILE, &before);
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    rlimit raised{};
    ASSERT_EQ(::prlimit(daemon.pid(), RLIMIT_NOFILE, nullptr, &raised), 0);
    EXPECT_EQ(raised.rlim_cur, before.rlim_max);

    RawClient first(daemon.socket());
    first.hello();
    const rlimit tight{48, 48};
    ASSERT_EQ(::prlimit(daemon.pid(), RLIMIT_NOFILE, &tight, nullptr), 0);
    std::vector<int> crowd;
    for (int i = 0; i < 120; ++i)
        if (const int fd = connectRaw(daemon.socket()); fd >= 0)
            crowd.push_back(fd);
    ::usleep(300'000);
    const int64_t ticks = cpuTicks(daemon.pid());
    ::usleep(1'000'000);
    EXPECT_LT(cpuTicks(daemon.pid()) - ticks, ::sysconf(_SC_CLK_TCK) / 2) << "the loop does not spin";
    EXPECT_EQ(count(daemon.errors(), "clients are turned away"), 1u) << daemon.errors().substr(0, 2000);
    EXPECT_TRUE(first.call("test.echo", object({{"still", true}}))["result"]["still"].asBool());
    size_t turnedAway = 0;
    for (int fd : crowd) {
        pollfd p{fd, POLLIN, 0};
        char byte;
        if (::poll(&p, 1, 0) == 1 && ::read(fd, &byte, 1) == 0)
            ++turnedAway;
        ::close(fd);
    }
    EXPECT_GT(turnedAway, 0u);
    ::usleep(300'000);
    RawClient later(daemon.socket());
    EXPECT_TRUE(later.hello().isObject()) << "clients are taken again once some left";
}

} // namespace

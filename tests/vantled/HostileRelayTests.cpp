// vantled against a relay that lies, with no device open: a relay of the test's own on loopback
// answers the daemon's collections with 19 MB of tiny JSON values, or drips its answer a byte at
// a time. The first answer is read off the daemon's loop and skipped at its bound, so the daemon's
// memory stays small and its other clients are answered meanwhile; the dripping one is given up at
// the exchange's deadline (made small here), so the next collection goes to that relay again.

#include "DaemonRunner.h"

#include "common/Files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using namespace vantled_test;

// An HTTP server on a loopback port that answers a daemon's mailbox lists with 200 and its
// collections as the test says.
class HostileRelay {
public:
    enum class Collections { tinyValues, drip, unsignedMessages };

    explicit HostileRelay(Collections mode) : m_mode(mode)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 || ::listen(m_listener, 16) != 0
            || ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        if (mode == Collections::unsignedMessages) {
            // As many messages as an answer may hold, none signed by its sender.
            m_body = R"({"messages":[)";
            for (int i = 0; i < 100; ++i)
                m_body += std::string(i ? "," : "") + R"({"from":"c2lnbg==","id":"m-)" + std::to_string(i)
                    + R"(","sealed":"c2VhbGVk","signature":"bm90IGl0"})";
            m_body += R"(],"cursor":0})";
        }
        if (mode == Collections::tinyValues) {
            m_body = R"({"messages":[)";
            while (m_body.size() < 19 * 1000 * 1000)
                m_body += "0,";
            m_body += R"(0],"cursor":1})";
        }
        m_accepting = std::thread([this] { acceptAll(); });
    }
    ~HostileRelay()
    {
        m_stop = true;
        ::shutdown(m_listener, SHUT_RDWR);
        ::close(m_listener);
        m_accepting.join();
        std::lock_guard<std::mutex> guard(m_lock);
        for (std::thread &t : m_served)
            t.join();
    }
    std::string address() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/"; }
    int collections() const { return m_collections; }
    // Whether the last tiny-values answer was sent whole.
    bool answered() const { return m_answered; }

private:
    void acceptAll()
    {
        for (;;) {
            pollfd p{m_listener, POLLIN, 0};
            if (::poll(&p, 1, 100) < 0 || m_stop)
                return;
            if (!(p.revents & POLLIN))
                continue;
            const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                return;
            std::lock_guard<std::mutex> guard(m_lock);
            m_served.emplace_back([this, fd] { serve(fd); });
        }
    }
    void serve(int fd)
    {
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            request.append(buffer, size_t(n));
        }
        // A list's body is read before the answer: closing with it unread would reset the
        // connection before the daemon reads the answer.
        const size_t headEnd = request.find("\r\n\r\n") + 4;
        size_t length = 0;
        for (const char *name : {"Content-Length: ", "content-length: "})
            if (const size_t at = request.find(name); at != std::string::npos && at < headEnd)
                length = size_t(std::strtoull(request.c_str() + at + std::strlen(name), nullptr, 10));
        while (request.size() < headEnd + length) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            request.append(buffer, size_t(n));
        }
        if (request.rfind("GET ", 0) != 0) {
            writeAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
        } else if (m_mode != Collections::drip) {
            ++m_collections;
            writeAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(m_body.size()) + "\r\nConnection: close\r\n\r\n");
            m_answered = writeAll(fd, m_body);
        } else {
            ++m_collections;
            // A byte every 200 ms, never the end: each read sees a byte well within its time limit.
            const std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\nConnection: close\r\n\r\n{\"messages\":[";
            for (size_t i = 0; !m_stop && writeAll(fd, answer.substr(i < answer.size() ? i : answer.size() - 1, 1)); ++i)
                for (int t = 0; t < 4 && !m_stop; ++t)
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::close(fd);
    }
    static bool writeAll(int fd, const std::string &data)
    {
        for (size_t done = 0; done < data.size();) {
            const ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

    Collections m_mode;
    int m_listener = -1;
    int m_port = 0;
    std::string m_body;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_collections{0};
    std::atomic<bool> m_answered{false};
    std::thread m_accepting;
    std::mutex m_lock;
    std::vector<std::thread> m_served;
};

// A field of the process's /proc status in bytes ("VmRSS:", "VmHWM:").
int64_t statusBytes(pid_t pid, const char *field)
{
    const std::string status = readFile("/proc/" + std::to_string(pid) + "/status").value_or("");
    const size_t at = status.find(field);
    return at == std::string::npos ? -1 : std::atoll(status.c_str() + at + std::strlen(field)) * 1024;
}

// Whether `done` comes true within a minute, checked every 20 ms, with `between` run before each
// look again: a loaded machine takes its time over a collection, never a minute.
template <typename Done, typename Between>
bool eventually(Done done, Between between)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        between();
    }
    return true;
}

template <typename Done>
bool eventually(Done done)
{
    return eventually(done, [] {});
}

// A chat whose link takes messages through `relay`.
void linkThrough(RawClient &line, const std::string &relay)
{
    const std::string chat =
        line.call("session.create", object({{"agent", "claude"}, {"cwd", "/"}}))["result"]["session"]["id"].asString();
    const json::Value link = object(
        {{"link_id", "L1"},
         {"peer",
          object({{"name", "Far chat"}, {"server", "far"}, {"keys", object({{"seal", "c2VhbA=="}, {"sign", "c2lnbg=="}})}})},
         {"send", true},
         {"receive", true},
         {"images", false},
         {"files", false},
         {"ask", false},
         {"relay", relay}});
    ASSERT_TRUE(
        line.call("links.set", object({{"session_id", chat}, {"links", json::Value(json::Array{link})}}))["result"].isObject());
}

TEST(HostileRelay, AnAnswerOfCountlessTinyValuesIsReadOffTheLoopAndSkippedAtItsBound)
{
    HostileRelay relay(HostileRelay::Collections::tinyValues);
    TempFolder folder;
    DaemonProcess daemon(folder.path());
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    RawClient line(daemon.socket()), other(daemon.socket());
    line.hello();
    other.hello();
    ASSERT_NO_FATAL_FAILURE(linkThrough(line, relay.address()));
    const int64_t before = statusBytes(daemon.pid(), "VmRSS:");

    line.call("test.relay_collect");
    ASSERT_TRUE(eventually([&] { return relay.answered(); }));
    // The other client asks again and again while the daemon takes the answer in.
    double longestWait = 0;
    for (int i = 0; i < 40; ++i) {
        const auto asked = std::chrono::steady_clock::now();
        const auto answer = other.replyTo(other.send("test.echo", object({{"n", i}})), nullptr, 120000);
        ASSERT_TRUE(answer && (*answer)["result"].isObject());
        longestWait = std::max(longestWait,
                               std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    eventually([&] { return daemon.errors().find("collection was skipped") != std::string::npos; });
    const int64_t peak = statusBytes(daemon.pid(), "VmHWM:");
    std::printf("vantled: %.1f MB before, %.1f MB at its peak; the other client waited %.1f ms at most\n", before / 1e6,
                peak / 1e6, longestWait);
    EXPECT_NE(daemon.errors().find("the relay's answer to a collection was skipped: it holds more than 1616 values"),
              std::string::npos)
        << daemon.errors();
    EXPECT_LT(peak, int64_t(128) * 1024 * 1024) << "a 19 MB answer costs the daemon no more than a few times its size";
}

TEST(HostileRelay, AnAnswerThatDripsIsGivenUpAtTheDeadlineAndTheRelayIsCollectedAgain)
{
    HostileRelay relay(HostileRelay::Collections::drip);
    TempFolder folder;
    DaemonProcess daemon(folder.path());
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    RawClient line(daemon.socket());
    line.hello();
    line.call("test.service_deadline", object({{"ms", 1500}}));
    ASSERT_NO_FATAL_FAILURE(linkThrough(line, relay.address()));

    line.call("test.relay_collect");
    ASSERT_TRUE(eventually([&] { return relay.collections() >= 1; }));
    ASSERT_EQ(relay.collections(), 1);
    // Once the first is given up, the relay is asked again (a collection asked for while one to
    // the same relay is under way is left to it).
    EXPECT_TRUE(eventually([&] { return relay.collections() >= 2; }, [&] { line.call("test.relay_collect"); }))
        << "the dripping collection never ended";
    EXPECT_EQ(relay.collections(), 2);
    EXPECT_NE(daemon.errors().find("the relay couldn't be reached: the service took longer than 1.5 s over the exchange"),
              std::string::npos)
        << daemon.errors();
}

// Each collection of the flood drops a hundred unsigned messages: the daemon's log says so once
// in a while with how many, never once a message (it grew to gigabytes that way).
TEST(HostileRelay, AFloodOfUnsignedMessagesIsNotedNotLoggedOneByOne)
{
    HostileRelay relay(HostileRelay::Collections::unsignedMessages);
    TempFolder folder;
    DaemonProcess daemon(folder.path());
    ASSERT_TRUE(daemon.listening()) << daemon.errors();
    RawClient line(daemon.socket());
    line.hello();
    ASSERT_NO_FATAL_FAILURE(linkThrough(line, relay.address()));
    const size_t logBefore = daemon.errors().size();
    // Twenty collections at least, each asked for until it goes: one asked for while the last is
    // still taken in is left to it.
    ASSERT_TRUE(eventually([&] { return relay.collections() >= 20; }, [&] { line.call("test.relay_collect"); }));
    eventually([&] { return daemon.errors().find("without its sender's signature") != std::string::npos; });
    const std::string log = daemon.errors();
    size_t notes = 0;
    for (size_t at = 0; (at = log.find("without its sender's signature", at)) != std::string::npos; ++at)
        ++notes;
    std::printf("%d00 unsigned messages over %d collections: %zu note(s), %zu bytes of log\n", relay.collections(),
                relay.collections(), notes, log.size() - logBefore);
    EXPECT_EQ(notes, 1u) << log.substr(logBefore, 2000);
    EXPECT_NE(log.find("a relayed message without its sender's signature was dropped (100 of them since the last note)"),
              std::string::npos)
        << log.substr(logBefore, 2000);
    EXPECT_LT(log.size() - logBefore, size_t(4096));
}

} // namespace

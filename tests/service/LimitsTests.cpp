// vantle-service run as a program on loopback at the edges of what it holds: many idle
// connections under a low descriptor limit costing almost no CPU or log, the counts of its
// connection limits, and a full disk failing writes clearly while the service goes on. (Large
// bodies from clients without an account are in ServiceTests, on each database.)

#include "ServiceRunner.h"

#include "service/http/ConnectionLimits.h"

#include <sodium.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace service_test;

namespace {

const std::string authA = bytes64(32, 'a');

std::string item(const std::string &id, size_t bytes)
{
    json::Value v = json::Value::object();
    v.set("kind", "snippet");
    v.set("id", id);
    v.set("body", bytes64(bytes, 'x'));
    return json::write(v);
}

Device signedUp(uint16_t port)
{
    Device device;
    const Reply made = request(port, "POST", "/v1/accounts", accountBody("me@example.org", authA, device));
    EXPECT_EQ(made.status, 200) << made.body;
    device.id = made.json()["device"].asString();
    return device;
}

size_t lines(const std::string &path)
{
    std::ifstream in(path);
    return size_t(std::count(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>(), '\n'));
}

} // namespace

TEST(Limits, IdleConnectionsUnderALowDescriptorLimitCostAlmostNothing)
{
    // With 128 descriptors the connection limit turns the rest away; with 40 the descriptors run
    // out before it does. (Not where the service checks dynamic types: UndefinedBehaviorSanitizer
    // tests the memory it reads through a pipe of its own, and with no descriptor left it reports
    // the first object of each type it meets, boost's error category of the failed accept, as
    // invalid.)
#ifdef VANTLE_SERVICE_CHECKS_TYPES
    for (const unsigned long files : {128ul}) {
#else
    for (const unsigned long files : {128ul, 40ul}) {
#endif
        TempFolder folder;
        const std::string log = folder.path() + "/service.log";
        ServiceProcess service(folder.path(), {"--plain"}, {.files = files, .log = log});
        ASSERT_TRUE(service.listening()) << files;
        std::vector<int> idle;
        for (int i = 0; i < 300; ++i)
            if (const int fd = connectTo(service.port()); fd >= 0)
                idle.push_back(fd);
        EXPECT_EQ(idle.size(), 300u) << files;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double cpuBefore = cpuSeconds(service.pid());
        const size_t linesBefore = lines(log);
        std::this_thread::sleep_for(std::chrono::seconds(5));
        // Spinning on a failed accept took the whole 5 s and wrote tens of megabytes of log.
        EXPECT_LT(cpuSeconds(service.pid()) - cpuBefore, 0.5) << files;
        EXPECT_LE(lines(log) - linesBefore, 7u) << files;
        for (int fd : idle)
            close(fd);
        // Once the service has taken in and ended the connections that went (however long that
        // takes it), it answers again.
        int status = 0;
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
             status != 200 && std::chrono::steady_clock::now() < until;
             std::this_thread::sleep_for(std::chrono::milliseconds(100)))
            status = request(service.port(), "GET", "/v1/app-status").status;
        EXPECT_EQ(status, 200) << files;
    }
}

TEST(Limits, ConnectionsAreCountedPerAddressAndInAllAndBodiesAgainstOneBudget)
{
    svc::ConnectionLimits limits(5, 2, 1000, 300);
    EXPECT_TRUE(limits.open("192.0.2.1", false));
    EXPECT_TRUE(limits.open("192.0.2.1", false));
    EXPECT_FALSE(limits.open("192.0.2.1", false)) << "a third from one address";
    EXPECT_TRUE(limits.open("192.0.2.2", false));
    // Loopback peers (a proxy in front of a plain port) count only in all.
    EXPECT_TRUE(limits.open("127.0.0.1", true));
    EXPECT_TRUE(limits.open("127.0.0.1", true));
    EXPECT_FALSE(limits.open("127.0.0.1", true)) << "past the limit in all";
    EXPECT_EQ(limits.connections(), 5u);
    limits.close("192.0.2.1", false);
    EXPECT_TRUE(limits.open("192.0.2.1", false)) << "one of its connections ended";

    // Bodies share one budget; those of senders nobody vouched for share a part of it.
    EXPECT_TRUE(limits.reserve(200, true));
    EXPECT_FALSE(limits.reserve(101, true)) << "past the strangers' part";
    EXPECT_TRUE(limits.reserve(100, true));
    EXPECT_TRUE(limits.reserve(700, false)) << "devices may take the rest";
    EXPECT_FALSE(limits.reserve(1, false)) << "past the budget";
    limits.release(200, true);
    EXPECT_FALSE(limits.reserve(201, false));
    EXPECT_TRUE(limits.reserve(200, true)) << "room again";
    EXPECT_EQ(limits.buffered(), 1000u);
    EXPECT_EQ(limits.bufferedForStrangers(), 300u);
    limits.release(700, false);
    EXPECT_FALSE(limits.reserve(1, true)) << "the strangers' part is full still";
    EXPECT_TRUE(limits.reserve(700, false));

    // An IPv6 host commonly has a whole /64.
    EXPECT_EQ(svc::ConnectionLimits::keyOf("192.0.2.7"), "192.0.2.7");
    EXPECT_EQ(svc::ConnectionLimits::keyOf("::ffff:192.0.2.7"), "192.0.2.7");
    EXPECT_EQ(svc::ConnectionLimits::keyOf("2001:db8:1:2:aaaa::1"), "2001:db8:1:2::/64");
    EXPECT_EQ(svc::ConnectionLimits::keyOf("2001:db8:1:2:bbbb::9"), "2001:db8:1:2::/64");
    EXPECT_EQ(svc::ConnectionLimits::keyOf("unknown"), "unknown");

    // The descriptor limit leaves room for the databases and the log.
    EXPECT_EQ(svc::ConnectionLimits::connectionsFor(128), 64u);
    EXPECT_EQ(svc::ConnectionLimits::connectionsFor(1024), 960u);
    EXPECT_EQ(svc::ConnectionLimits::connectionsFor(1u << 20), svc::ConnectionLimits::mostConnections);
}

TEST(Limits, AFullDiskFailsWritesWithUnavailableWhileTheServiceGoesOn)
{
    ASSERT_GE(sodium_init(), 0);
    TempFolder folder;
    Device a;
    std::vector<std::string> acknowledged;
    {
        // No file of the service may grow past 2 MB: its database's log fills as on a full disk.
        ServiceProcess service(folder.path(), {"--plain"}, {.fileSize = 2 * 1024 * 1024});
        ASSERT_TRUE(service.listening());
        a = signedUp(service.port());
        Reply refused;
        for (int i = 0; i < 40 && refused.status == 0; ++i) {
            const std::string id = "n" + std::to_string(i);
            const Reply r = a.call(service.port(), "POST", "/v1/items/put", item(id, 150 * 1024));
            if (r.status == 200)
                acknowledged.push_back(id);
            else
                refused = r;
        }
        EXPECT_FALSE(acknowledged.empty());
        ASSERT_EQ(refused.status, 503) << refused.body;
        EXPECT_EQ(refused.error(), "unavailable");
        EXPECT_FALSE(refused.json()["message"].asString().empty());
        // It stays up: what needs no write is served, and a signed read gets an answer.
        EXPECT_TRUE(service.running());
        EXPECT_EQ(request(service.port(), "GET", "/v1/app-status").status, 200);
        const Reply read = a.call(service.port(), "GET", "/v1/devices");
        EXPECT_TRUE(read.status == 200 || read.status == 503) << read.status << " " << read.body;
        EXPECT_EQ(a.call(service.port(), "POST", "/v1/items/put", item("later", 150 * 1024)).status, 503);
        EXPECT_TRUE(service.running());
    }
    // With room again, everything acknowledged is there and writes are taken.
    ServiceProcess again(folder.path());
    ASSERT_TRUE(again.listening());
    std::set<std::string> kept;
    for (int64_t since = 0;;) {
        const Reply pulled = a.call(again.port(), "GET", "/v1/pull?since=" + std::to_string(since));
        ASSERT_EQ(pulled.status, 200) << pulled.body;
        const json::Value page = pulled.json();
        for (const json::Value &it : page["items"].asArray())
            kept.insert(it["id"].asString());
        since = page["cursor"].asInt();
        if (!page["more"].asBool())
            break;
    }
    for (const std::string &id : acknowledged)
        EXPECT_TRUE(kept.count(id)) << id << " was acknowledged but is gone";
    EXPECT_EQ(a.call(again.port(), "POST", "/v1/items/put", item("after", 1024)).status, 200);
}

TEST(Limits, AWaitWhoseClientHangsUpFreesItsDescriptorAtOnce)
{
    TempFolder folder;
    ServiceProcess service(folder.path());
    ASSERT_TRUE(service.listening());
    const uint16_t port = service.port();
    Device device = signedUp(port);
    const std::string fds = "/proc/" + std::to_string(service.pid()) + "/fd";
    const auto descriptors = [&] {
        size_t n = 0;
        for ([[maybe_unused]] const auto &entry : std::filesystem::directory_iterator(fds))
            ++n;
        return n;
    };
    // Until the count is `n`, however long a loaded machine takes (a minute at most; the waits'
    // own time-out is 300 s).
    const auto reaches = [&](size_t n) {
        for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             descriptors() != n && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return descriptors() == n;
    };
    // The baseline once the sign-up's own connection has gone: the count held over 50 ms.
    size_t before = descriptors();
    for (int still = 0, i = 0; still < 10 && i < 400; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        const size_t now = descriptors();
        still = now == before ? still + 1 : 0;
        before = now;
    }
    constexpr size_t clients = 40;
    std::vector<int> sockets;
    for (size_t i = 0; i < clients; ++i) {
        const std::string target = "/v1/wait?since=0&timeout=300";
        std::string text = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (const auto &[name, value] : device.sign("GET", target, ""))
            text += name + ": " + value + "\r\n";
        text += "\r\n";
        const int fd = connectTo(port);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), ssize_t(text.size()));
        sockets.push_back(fd);
    }
    ASSERT_TRUE(reaches(before + clients)) << descriptors() << " open, " << before << " before";
    // The clients hang up; the service closes each connection at once, which each hears as the
    // end of what it reads, with nothing answered before it.
    for (int fd : sockets)
        ASSERT_EQ(shutdown(fd, SHUT_WR), 0);
    for (int fd : sockets) {
        pollfd end{fd, POLLIN, 0};
        ASSERT_EQ(poll(&end, 1, 60000), 1) << "the service kept a connection whose client hung up";
        char byte;
        EXPECT_EQ(read(fd, &byte, 1), 0) << "a client that went was answered";
        close(fd);
    }
    EXPECT_TRUE(reaches(before)) << descriptors() << " still open, " << before << " before";
    // The service goes on.
    const Reply pulled = device.call(port, "GET", "/v1/pull?since=0");
    EXPECT_EQ(pulled.status, 200) << pulled.body;
}

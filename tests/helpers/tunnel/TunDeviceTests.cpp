// The TUN device and its netlink settings, in a network namespace the test makes (never this
// machine's own): address, routes (a /0 as two halves), servers kept on their old gateway, and
// everything on the device gone when it closes or its process dies; the plain device where the
// system refuses the offloads; and the network path that the namespace's links make, with the
// kernel's word on their changes.

#include "helpers/tunnel/device/TunDevice.h"
#include "helpers/tunnel/device/LinkWatch.h"
#include "helpers/tunnel/device/TunNetworkSettings.h"
#include "helpers/tunnel/words/TunnelNetworkPlan.h"

#include "TunnelRig.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace tunnel_test {
namespace {

constexpr int kSkip = 77;

std::string run(const char *command)
{
    std::string out;
    if (FILE *pipe = popen(command, "r")) {
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// Runs `body` in a child process inside a new network namespace with a fake uplink (one end of a veth pair
// device with a default route); its exit code is the result, kSkip when the system allows none.
int inNamespace(const std::function<int()> &body)
{
    const pid_t child = fork();
    if (child == 0) {
        if (unshare(CLONE_NEWNET) != 0 || access("/dev/net/tun", R_OK | W_OK) != 0)
            _exit(kSkip);
        if (std::system(
                "ip link add up0 type veth peer name up1 >/dev/null 2>&1 && ip addr add 192.0.2.2/24 dev up0 && ip link set up0 up && ip link set up1 up && "
                "ip route add default via 192.0.2.1 dev up0")
            != 0)
            _exit(kSkip);
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

#define CHECK_OR_EXIT(condition, code)                                                                        \
    if (!(condition)) {                                                                                       \
        std::fprintf(stderr, "failed: %s\n%s\n", #condition, run("ip route show; ip -6 route show").c_str()); \
        return code;                                                                                          \
    }

bool has(const std::string &text, const char *part)
{
    return text.find(part) != std::string::npos;
}

LinkSetup setupFor(const TunnelWork &work, const QStringList &routeNetworks = {})
{
    return linkSetup(TunnelNetworkPlan(work, tunnelAddresses(), routeNetworks, {}, {QStringLiteral("203.0.113.5")},
                                       {QStringLiteral("2001:db8:5::5")}));
}

TunnelWork everythingWork()
{
    TunnelPlan plan;
    plan.hops = {TunnelPlan::Hop{.id = QUuid::createUuid(), .host = QStringLiteral("s"), .user = QStringLiteral("me")}};
    return TunnelWork{plan, {}};
}

TEST(TunDevice, SetsItsAddressAndRoutesAndTakesThemAwayWhenItCloses)
{
    const int result = inNamespace([] {
        try {
            CHECK_OR_EXIT(
                std::system("ip -6 addr add 2001:db8::2/64 dev up0 nodad && ip -6 route add default via 2001:db8::1 dev up0")
                    == 0,
                13);
            TunDevice device(QStringLiteral("vt%d"));
            device.apply(setupFor(everythingWork()));
            const std::string routes = run("ip -4 route show");
            CHECK_OR_EXIT(has(routes, "0.0.0.0/1 dev vt0"), 1);
            CHECK_OR_EXIT(has(routes, "128.0.0.0/1 dev vt0"), 2);
            CHECK_OR_EXIT(has(routes, "198.18.0.0/15 dev vt0"), 3);
            CHECK_OR_EXIT(has(routes, "203.0.113.5 via 192.0.2.1 dev up0"), 4);
            CHECK_OR_EXIT(has(routes, "default via 192.0.2.1 dev up0"), 5);
            CHECK_OR_EXIT(has(run("ip -6 route show"), "::/1 dev vt0"), 6);
            CHECK_OR_EXIT(has(run("ip -6 route show"), "2001:db8:5::5 via 2001:db8::1 dev up0"), 14);
            CHECK_OR_EXIT(has(run("ip -4 addr show dev vt0"), "inet 198.18.0.1/15"), 7);
            CHECK_OR_EXIT(has(run("ip link show dev vt0"), "mtu 1400"), 8);

            // A route only to a server's networks: the halves go, the network comes.
            TunnelWork network = everythingWork();
            network.plan->mode = TunnelPlan::Mode::network;
            device.apply(setupFor(network, {QStringLiteral("10.20.0.0/16")}));
            // Routes of the earlier setup stay until replaced or the device goes; the new one is there.
            CHECK_OR_EXIT(has(run("ip -4 route show"), "10.20.0.0/16 dev vt0"), 9);

            device.close();
            const std::string after = run("ip -4 route show");
            CHECK_OR_EXIT(!has(after, "vt0"), 10);
            CHECK_OR_EXIT(!has(after, "203.0.113.5"), 11);
            CHECK_OR_EXIT(has(after, "default via 192.0.2.1 dev up0"), 12);
            CHECK_OR_EXIT(!has(run("ip -6 route show"), "2001:db8:5::5"), 15);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 20;
        }
        return 0;
    });
    if (result == kSkip)
        GTEST_SKIP() << "no network namespace or /dev/net/tun here (needs root and the tun module)";
    EXPECT_EQ(result, 0) << "1-15: a route check failed, 20: netlink refused (see above)";
}

TEST(TunDevice, RoutesIntoTheDeviceGoWhenItsProcessDies)
{
    const int result = inNamespace([] {
        int ready[2];
        if (pipe(ready) != 0)
            return 30;
        const pid_t holder = fork();
        if (holder == 0) {
            TunDevice device(QStringLiteral("vt%d"));
            device.apply(setupFor(everythingWork()));
            const char byte = 1;
            [[maybe_unused]] const auto written = write(ready[1], &byte, 1);
            pause();
            _exit(0);
        }
        char byte = 0;
        if (read(ready[0], &byte, 1) != 1)
            return 31;
        CHECK_OR_EXIT(has(run("ip -4 route show"), "0.0.0.0/1 dev vt0"), 1);
        kill(holder, SIGKILL);
        waitpid(holder, nullptr, 0);
        const std::string after = run("ip -4 route show");
        CHECK_OR_EXIT(!has(after, "vt0"), 2);
        CHECK_OR_EXIT(has(after, "default via 192.0.2.1 dev up0"), 3);
        return 0;
    });
    if (result == kSkip)
        GTEST_SKIP() << "no network namespace or /dev/net/tun here (needs root and the tun module)";
    EXPECT_EQ(result, 0);
}

// The first IPv4 packet the device hands over within two seconds, as read from it; empty if none.
std::string firstIpv4Packet(const TunDevice &device)
{
    for (int i = 0; i < 20; ++i) {
        pollfd p{device.fd(), POLLIN, 0};
        if (poll(&p, 1, 100) != 1)
            continue;
        char frame[2048];
        const ssize_t n = read(device.fd(), frame, sizeof frame);
        const std::size_t at = device.offloads() ? TunDevice::kOffloadHeaderSize : 0;
        if (n > ssize_t(at) && quint8(frame[at]) >> 4 == 4)
            return std::string(frame, std::size_t(n));
    }
    return {};
}

TEST(TunDevice, IsOpenedPlainWhereTheSystemRefusesItsOffloads)
{
    struct Case {
        const char *refused;
        unsigned long request; // 0: none
    };
    for (const Case &c : {Case{"nothing", 0}, Case{"the offloads", TUNSETOFFLOAD}, Case{"the header's size", TUNSETVNETHDRSZ}}) {
        const int result = inNamespace([&c] {
            if (c.request && !tunnel_rig::refuseIoctl(c.request, EINVAL))
                return kSkip;
            try {
                TunDevice device(QStringLiteral("vt%d"));
                const bool offloaded = c.request == 0;
                CHECK_OR_EXIT(device.offloads() == offloaded, 1);
                ifreq flags{};
                CHECK_OR_EXIT(ioctl(device.fd(), TUNGETIFF, &flags) == 0, 2);
                CHECK_OR_EXIT(bool(flags.ifr_flags & IFF_VNET_HDR) == offloaded, 3);
                // The device made first went with its descriptor: this one takes its name.
                CHECK_OR_EXIT(device.name() == QStringLiteral("vt0"), 4);

                // It is set up and carries: a datagram routed into it comes out with the header
                // only when the offloads are on.
                device.apply(setupFor(everythingWork()));
                const int udp = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
                sockaddr_in to{};
                to.sin_family = AF_INET;
                to.sin_port = htons(9);
                inet_pton(AF_INET, "10.20.0.9", &to.sin_addr);
                CHECK_OR_EXIT(sendto(udp, "ping", 4, 0, reinterpret_cast<sockaddr *>(&to), sizeof to) == 4, 6);
                const std::string packet = firstIpv4Packet(device);
                CHECK_OR_EXIT(packet.size() == (offloaded ? std::size_t(TunDevice::kOffloadHeaderSize) : 0) + 20 + 8 + 4, 7);
                CHECK_OR_EXIT(packet.substr(packet.size() - 4) == "ping", 8);
            } catch (const std::exception &e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 20;
            }
            return 0;
        });
        if (result == kSkip)
            GTEST_SKIP() << "no network namespace, /dev/net/tun or seccomp filter here";
        EXPECT_EQ(result, 0) << "refused " << c.refused
                             << "; 1-3: the device not plain (or not offloaded), 4: the device made first left behind, "
                             << "6-8: no packet as the device should hand it over, 20: the device could not be made";
    }
}

// Whether the watch's socket has something to read within a second.
bool told(const LinkWatch &watch)
{
    pollfd p{watch.fd(), POLLIN, 0};
    return poll(&p, 1, 1000) == 1;
}

TEST(LinkWatch, FollowsTheLinksThatCarryTrafficButNotTheTunnelsOwn)
{
    const int result = inNamespace([] {
        try {
            LinkWatch watch;
            const auto interfaces = [](const QString &own) {
                return currentNetworkPath(own).interfaces.join(u',').toStdString();
            };
            CHECK_OR_EXIT(interfaces({}) == "up0", 1);
            CHECK_OR_EXIT(currentNetworkPath({}).satisfied, 2);

            // The tunnel's own device, up with an address, is no other path.
            TunDevice device(QStringLiteral("vt%d"));
            device.apply(setupFor(everythingWork()));
            CHECK_OR_EXIT(interfaces(device.name()) == "up0", 3);
            CHECK_OR_EXIT(interfaces({}) == "up0,vt0", 4);
            CHECK_OR_EXIT(told(watch) && watch.takeEvents(), 5);

            // A second uplink is told of and joins the path once it is up and has an address of more
            // than its link.
            CHECK_OR_EXIT(std::system("ip link add up2 type veth peer name up3 && ip link set up3 up && ip link set up2 up") == 0,
                          7);
            CHECK_OR_EXIT(told(watch) && watch.takeEvents(), 8);
            CHECK_OR_EXIT(interfaces(device.name()) == "up0", 9);
            CHECK_OR_EXIT(std::system("ip addr add 198.51.100.2/24 dev up2") == 0, 10);
            CHECK_OR_EXIT(told(watch) && watch.takeEvents(), 11);
            CHECK_OR_EXIT(interfaces(device.name()) == "up0,up2", 12);

            // With every uplink down, the path is not usable.
            CHECK_OR_EXIT(std::system("ip link set up0 down && ip link del up2") == 0, 13);
            CHECK_OR_EXIT(told(watch) && watch.takeEvents(), 14);
            CHECK_OR_EXIT(!currentNetworkPath(device.name()).satisfied, 15);
            CHECK_OR_EXIT(interfaces(device.name()).empty(), 16);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 20;
        }
        return 0;
    });
    if (result == kSkip)
        GTEST_SKIP() << "no network namespace or /dev/net/tun here (needs root and the tun module)";
    EXPECT_EQ(result, 0) << "1-16: a check of the path or its events failed, 20: netlink refused (see above)";
}

TEST(TunDevice, MasksBecomePrefixLengths)
{
    for (const auto &[mask, length] : std::initializer_list<std::pair<const char *, int>>{
             {"255.255.255.255", 32}, {"255.254.0.0", 15}, {"0.0.0.0", 0}, {"255.0.255.0", -1}, {"255.255", -1}, {"x", -1}})
        EXPECT_EQ(prefixLengthOfMask(QString::fromLatin1(mask)), length) << mask;
}

} // namespace
} // namespace tunnel_test

// The packet plane on a device of the test's own (a socket pair in place of the TUN device, one
// packet a message): packets no system would send, with lengths that do not hold, are dropped or
// answered harmlessly, and the stack goes on carrying the next flow.

#include "helpers/tunnel/engine/FlowNat.h"
#include "helpers/tunnel/engine/PacketPlane.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

namespace tunnel_test {
namespace {

using Bytes = std::vector<quint8>;

constexpr std::size_t kHead = TunDevice::kOffloadHeaderSize;

// A TCP segment from 10.0.0.1:`port` to 198.18.0.9:80 with right checksums.
Bytes segment(quint16 port, quint8 flags, const Bytes &options = {})
{
    const std::size_t tcp = 20 + options.size();
    Bytes p(20 + tcp, 0);
    p[0] = 0x45;
    p[2] = quint8(p.size() >> 8);
    p[3] = quint8(p.size());
    p[8] = 64;
    p[9] = 6;
    const quint8 addresses[8] = {10, 0, 0, 1, 198, 18, 0, 9};
    std::memcpy(&p[12], addresses, 8);
    const quint16 ipSum = foldChecksum(onesSum(p.data(), 20));
    p[10] = quint8(ipSum >> 8);
    p[11] = quint8(ipSum);
    quint8 *t = &p[20];
    t[0] = quint8(port >> 8);
    t[1] = quint8(port);
    t[3] = 80;
    t[4] = 0x12;
    t[12] = quint8((tcp / 4) << 4);
    t[13] = flags;
    t[14] = 0xff;
    std::copy(options.begin(), options.end(), t + 20);
    const quint16 sum = foldChecksum(onesSum(t, tcp, onesSum(addresses, 8) + 6 + quint32(tcp)));
    t[16] = quint8(sum >> 8);
    t[17] = quint8(sum);
    return p;
}

// The packets the plane wrote to the device until one answers `port` with a SYN and an ACK (or
// none comes within a few seconds).
std::optional<PacketInfo> synAckFor(int device, bool offloads, quint16 port)
{
    quint8 frame[kHead + 70000];
    for (;;) {
        pollfd wait{device, POLLIN, 0};
        if (::poll(&wait, 1, 5000) <= 0)
            return std::nullopt;
        const ssize_t n = ::read(device, frame, sizeof frame);
        const std::size_t head = offloads ? kHead : 0;
        if (n <= ssize_t(head))
            continue;
        const auto info = readPacket(frame + head, std::size_t(n) - head);
        if (info && info->protocol == 6 && info->flow.destination.port == port
            && info->tcpFlags == (tcp_flags::syn | tcp_flags::ack))
            return info;
    }
}

TEST(PacketPlane, PacketsWithLengthsThatDoNotHoldAreDroppedAndTheNextFlowIsCarried)
{
    for (const bool offloads : {false, true}) {
        SCOPED_TRACE(offloads ? "with offloads" : "plain");
        int pair[2];
        // The plane's end does not block, as the TUN device's does not.
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair), 0);
        ASSERT_EQ(::fcntl(pair[1], F_SETFL, O_NONBLOCK), 0);
        std::atomic<int> accepted{0};
        PacketPlane::Hooks hooks;
        hooks.accepted = [&accepted](quint16) { ++accepted; };
        hooks.dns = [](std::shared_ptr<PacketInfo>, QByteArray) {};
        auto plane = std::make_unique<PacketPlane>(pair[1], offloads, TunnelAddresses{}, std::move(hooks));
        const auto send = [&](const Bytes &packet, const Bytes &head = Bytes(kHead, 0)) {
            Bytes frame = offloads ? head : Bytes{};
            frame.insert(frame.end(), packet.begin(), packet.end());
            ASSERT_EQ(::write(pair[0], frame.data(), frame.size()), ssize_t(frame.size()));
        };

        // Each of these is the plane's to drop: their headers claim more than the packet holds,
        // or they are no flow's.
        std::vector<Bytes> dropped;
        const Bytes syn = segment(40001, tcp_flags::syn);
        dropped.push_back(Bytes(syn.begin(), syn.begin() + 10)); // no whole IP header
        Bytes longer = syn;
        longer[3] = 200; // more than came
        dropped.push_back(longer);
        Bytes header = syn;
        header[0] = 0x4f; // an IP header of 60 bytes in a packet of 40
        dropped.push_back(header);
        Bytes shortHeader = syn;
        shortHeader[0] = 0x44; // an IP header shorter than its fixed part
        dropped.push_back(shortHeader);
        Bytes tcpHeader = syn;
        tcpHeader[32] = 0xf0; // a TCP header of 60 bytes in a segment of 20
        dropped.push_back(tcpHeader);
        Bytes tcpShort = syn;
        tcpShort[32] = 0x20; // a TCP header of 8 bytes
        dropped.push_back(tcpShort);
        Bytes fragment = syn;
        fragment[6] = 0x20; // more fragments to come
        dropped.push_back(fragment);
        dropped.push_back(segment(40002, tcp_flags::ack)); // of no flow
        const qint64 before = plane->dropped();
        for (const Bytes &p : dropped)
            send(p);
        if (offloads) {
            // A checksum the header says starts past the packet's end, and a segment kind not TCP's.
            Bytes pastEnd(kHead, 0);
            pastEnd[0] = 1;
            pastEnd[6] = 200;
            send(segment(40003, tcp_flags::syn), pastEnd);
            Bytes udpKind(kHead, 0);
            udpKind[1] = 3;
            send(segment(40004, tcp_flags::syn), udpKind);
        }

        // These reach lwIP, which answers them as it can: options that run past the header, a
        // checksum that does not hold (the device's packets are the system's own, which the
        // stack takes as checked).
        send(segment(40005, tcp_flags::syn, {1, 1, 2, 4}));    // an MSS option the header cuts short
        send(segment(40006, tcp_flags::syn, {0x1e, 0, 0, 0})); // an option of length zero
        Bytes badSum = segment(40007, tcp_flags::syn);
        badSum[36] ^= 0x55;
        send(badSum);

        // A good flow after them all is answered.
        send(segment(40010, tcp_flags::syn));
        const auto answer = synAckFor(pair[0], offloads, 40010);
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->flow.source.address[0], 198);
        EXPECT_EQ(answer->flow.source.address[3], 9);
        EXPECT_EQ(answer->flow.source.port, 80);
        EXPECT_EQ(plane->dropped() - before, qint64(dropped.size()) + (offloads ? 2 : 0));
        EXPECT_EQ(accepted.load(), 0);
        plane->stop();
        plane.reset();
        ::close(pair[0]);
        ::close(pair[1]);
    }
}

} // namespace
} // namespace tunnel_test

// The translation in front of the stack, the tunnel's DNS replies and the offload headers of the
// device's packets, on packets built here with checksums computed from scratch: every rewritten
// packet must still check out.

#include "helpers/tunnel/engine/DnsReplies.h"
#include "helpers/tunnel/engine/FlowNat.h"
#include "helpers/tunnel/engine/PacketOffload.h"

#include <gtest/gtest.h>

#include <QHostAddress>

#include <cstring>

namespace tunnel_test {
namespace {

using Bytes = std::vector<quint8>;

// Builds IPv4 and IPv6 packets byte by byte and runs them through FlowNat, the offload header
// functions and the DNS reply functions, comparing addresses, ports, checksums and whole packets.
// packet() makes a finished packet and checksumsHold() recomputes the sums of what comes out, so a
// rewrite that forgets to adjust a checksum fails. For the offload tests framed() puts a Head
// before a packet, and leavePartial() turns a finished checksum into the one a sender leaves for
// the device. The helpers hold no state between tests; FlowNat does, so its tests create their own
// and depend on the order of their calls.
std::array<quint8, 16> addressOf(const char *text)
{
    std::array<quint8, 16> out{};
    const QHostAddress address{QString::fromLatin1(text)};
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        const quint32 v = address.toIPv4Address();
        // An IPv4 address takes the first four bytes, most significant first, and the other twelve
        // stay zero. The comparisons with the flow addresses from readPacket() rely on this same
        // layout.
        out = {quint8(v >> 24), quint8(v >> 16), quint8(v >> 8), quint8(v)};
    } else {
        std::memcpy(out.data(), address.toIPv6Address().c, 16);
    }
    return out;
}

// Sums the pseudo-header without folding it, so the result can go on as the starting value of
// onesSum() over the transport bytes. Both IP versions share the formula, since the sum depends
// neither on the order of the 16-bit words nor on zero padding; just the address size differs.
quint32 pseudoSum(bool v6, const quint8 *source, const quint8 *destination, int protocol, std::size_t length)
{
    const std::size_t size = v6 ? 16 : 4;
    return onesSum(destination, size, onesSum(source, size)) + quint32(protocol) + quint32(length);
}

// A TCP (or UDP) packet with right checksums.
Bytes packet(bool v6, const char *from, quint16 sport, const char *to, quint16 dport, quint8 flags, const QByteArray &payload,
             int protocol = 6)
{
    // Sizes are for headers without options or extensions. An 18-byte payload over TCP gives a
    // transport length of 38, and so 58 bytes in all on IPv4 and 78 on IPv6.
    const std::size_t ip = v6 ? 40 : 20;
    const std::size_t transport = (protocol == 6 ? 20 : 8) + std::size_t(payload.size());
    Bytes p(ip + transport, 0);
    const auto src = addressOf(from), dst = addressOf(to);
    if (v6) {
        p[0] = 0x60;
        // IPv6 states the length after its 40-byte header, whereas the IPv4 branch states the
        // whole packet's length. Both fields have 16 bits, so a payload must keep them below
        // 65536; the largest here, 59840, gives 59880 on IPv4.
        p[4] = quint8(transport >> 8);
        p[5] = quint8(transport);
        p[6] = quint8(protocol);
        p[7] = 64;
        std::memcpy(&p[8], src.data(), 16);
        std::memcpy(&p[24], dst.data(), 16);
    } else {
        p[0] = 0x45;
        p[2] = quint8(p.size() >> 8);
        p[3] = quint8(p.size());
        p[8] = 64;
        p[9] = quint8(protocol);
        std::memcpy(&p[12], src.data(), 4);
        std::memcpy(&p[16], dst.data(), 4);
        // Has to come after the other header fields are set and while bytes 10 and 11 are still
        // zero, because the sum covers its own field.
        const quint16 sum = foldChecksum(onesSum(p.data(), 20));
        p[10] = quint8(sum >> 8);
        p[11] = quint8(sum);
    }
    quint8 *t = &p[ip];
    t[0] = quint8(sport >> 8);
    t[1] = quint8(sport);
    t[2] = quint8(dport >> 8);
    t[3] = quint8(dport);
    // Where the checksum sits in the transport header: 6 for UDP, changed to 16 for TCP below.
    int sumAt = 6;
    if (protocol == 6) {
        t[4] = 0x12; // a sequence number
        // The header length in 32-bit words, in the upper four bits: 5 words are the 20 bytes
        // after which the payload is copied.
        t[12] = 5 << 4;
        t[13] = flags;
        t[14] = 0xff;
        sumAt = 16;
        std::memcpy(t + 20, payload.constData(), size_t(payload.size()));
    } else {
        t[4] = quint8(transport >> 8);
        t[5] = quint8(transport);
        std::memcpy(t + 8, payload.constData(), size_t(payload.size()));
    }
    // Taken last, when ports, flags and payload are in place and the checksum field is still zero.
    const quint16 sum = foldChecksum(onesSum(t, transport, pseudoSum(v6, src.data(), dst.data(), protocol, transport)));
    t[sumAt] = quint8(sum >> 8);
    t[sumAt + 1] = quint8(sum);
    return p;
}

// Whether the packet's IP header and transport checksums check out.
bool checksumsHold(const quint8 *p, std::size_t size)
{
    const auto info = readPacket(p, size);
    if (!info)
        return false;
    // Summing data together with its right checksum gives all ones, which foldChecksum()
    // complements to 0, so no field has to be cleared first. IPv6 has no header checksum, so for
    // it the transport sum alone decides.
    if (!info->v6 && foldChecksum(onesSum(p, 20)) != 0)
        return false;
    const std::size_t length = info->totalLength - std::size_t(info->headerLength);
    const quint8 *src = p + (info->v6 ? 8 : 12), *dst = p + (info->v6 ? 24 : 16);
    return foldChecksum(onesSum(p + info->headerLength, length, pseudoSum(info->v6, src, dst, info->protocol, length))) == 0;
}
bool checksumsHold(const Bytes &p)
{
    return checksumsHold(p.data(), p.size());
}
bool checksumsHold(const QByteArray &p)
{
    return checksumsHold(reinterpret_cast<const quint8 *>(p.constData()), std::size_t(p.size()));
}

// The IPv4 address of the stack's end, 198.19.255.254. The tests also write it as text, and the
// two must stay the same or the stack's answers no longer match.
constexpr std::array<quint8, 4> kStack4 = {198, 19, 255, 254};
// The one port on which the stack takes all flows: toStack() makes it the destination, and answers
// must come from it.
constexpr quint16 kListen = 1;

// Follows two flows in and one answer back out, for each IP version. The translation works in
// place, so the packets are read again with readPacket() after each call.
TEST(FlowNat, FlowsReachTheStackOnPortsOfTheirOwnAndComeBackWithTheirAddresses)
{
    struct Case {
        bool v6;
        const char *client, *server, *stack;
    };
    for (const Case c : {Case{false, "198.18.0.1", "93.184.216.34", "198.19.255.254"},
                         Case{true, "fd7a:6e74:6c00::1", "2001:db8::80", "fd7a:6e74:6c00::fffe"}}) {
        SCOPED_TRACE(c.server);
        FlowNat nat(kStack4, addressOf("fd7a:6e74:6c00::fffe"), kListen);
        const QByteArray data("GET / HTTP/1.1\r\n\r\n");
        // Two flows from the same client port to different servers must not meet on the stack.
        Bytes first = packet(c.v6, c.client, 40000, c.server, 80, tcp_flags::syn, {});
        Bytes second = packet(c.v6, c.client, 40000, "10.9.9.9", 443, tcp_flags::syn, {});
        // The packet built above has an IPv4 address in an IPv6 header in this case, so it is
        // replaced before use.
        if (c.v6)
            second = packet(true, c.client, 40000, "2001:db8::443", 443, tcp_flags::syn, {});
        ASSERT_TRUE(nat.toStack(first.data(), first.size()));
        ASSERT_TRUE(nat.toStack(second.data(), second.size()));
        const auto in1 = readPacket(first.data(), first.size());
        const auto in2 = readPacket(second.data(), second.size());
        EXPECT_EQ(in1->flow.destination.address, addressOf(c.stack));
        EXPECT_EQ(in1->flow.destination.port, kListen);
        EXPECT_EQ(in2->flow.destination.port, kListen);
        // Once both destinations are the stack's address and port, and both clients are the same
        // address with port 40000, the source port is all that can tell the two flows apart.
        EXPECT_NE(in1->flow.source.port, in2->flow.source.port);
        EXPECT_EQ(in1->flow.source.address, addressOf(c.client));
        EXPECT_TRUE(checksumsHold(first));
        EXPECT_TRUE(checksumsHold(second));
        // The port that stands for the flow on the stack's side: flowOf() looks the flow up by it,
        // and the stack's answer is addressed to it.
        const quint16 mapped = in1->flow.source.port;
        ASSERT_TRUE(nat.flowOf(mapped));
        EXPECT_EQ(nat.flowOf(mapped)->destination.address, addressOf(c.server));
        EXPECT_EQ(nat.flowOf(mapped)->destination.port, 80);

        // Later packets of the flow take the same port; the stack's answer gets the flow's own ends.
        Bytes more = packet(c.v6, c.client, 40000, c.server, 80, tcp_flags::ack, data);
        ASSERT_TRUE(nat.toStack(more.data(), more.size()));
        EXPECT_EQ(readPacket(more.data(), more.size())->flow.source.port, mapped);
        EXPECT_TRUE(checksumsHold(more));
        // Built as the stack would send it, to the client's address but the mapped port. The
        // client knows neither that port nor the stack's address, so both ends have to be put
        // back.
        Bytes answer = packet(c.v6, c.stack, kListen, c.client, mapped, tcp_flags::syn | tcp_flags::ack, data);
        ASSERT_TRUE(nat.fromStack(answer.data(), answer.size()));
        const auto back = readPacket(answer.data(), answer.size());
        EXPECT_EQ(back->flow.source.address, addressOf(c.server));
        EXPECT_EQ(back->flow.source.port, 80);
        EXPECT_EQ(back->flow.destination.address, addressOf(c.client));
        EXPECT_EQ(back->flow.destination.port, 40000);
        EXPECT_TRUE(checksumsHold(answer));
        // The later packet and the answer belong to the first flow and must not have opened
        // another.
        EXPECT_EQ(nat.openFlows(), 2u);
    }
}

// Covers what must be turned away and then the life of one flow: opened, released, still found by
// late packets, opened again. The calls of the second half build on one another.
TEST(FlowNat, RefusesWhatNoFlowOpenedAndMapsAReopenedFlowAnew)
{
    FlowNat nat(kStack4, addressOf("fd7a:6e74:6c00::fffe"), kListen);
    // Not a SYN, a SYN-ACK, UDP, a stranger's answer: nothing reaches the stack or the device.
    for (Bytes p : {packet(false, "198.18.0.1", 1, "10.0.0.1", 80, tcp_flags::ack, "x"),
                    packet(false, "198.18.0.1", 1, "10.0.0.1", 80, tcp_flags::syn | tcp_flags::ack, {}),
                    packet(false, "198.18.0.1", 1, "10.0.0.1", 53, 0, "q", 17)}) {
        EXPECT_FALSE(nat.toStack(p.data(), p.size()));
    }
    // Comes from the right address and port of the stack, but port 5000 was never given to a flow.
    Bytes stranger = packet(false, "198.19.255.254", kListen, "198.18.0.1", 5000, tcp_flags::ack, {});
    EXPECT_FALSE(nat.fromStack(stranger.data(), stranger.size()));
    // Starts like an IPv4 header of 20 bytes, but its length field reads 0x4545, or 17733 bytes,
    // far more than the 20 there are.
    Bytes cut(20, 0x45);
    EXPECT_FALSE(nat.toStack(cut.data(), cut.size()));

    Bytes syn = packet(false, "198.18.0.1", 40000, "10.0.0.1", 80, tcp_flags::syn, {});
    ASSERT_TRUE(nat.toStack(syn.data(), syn.size()));
    const quint16 mapped = readPacket(syn.data(), syn.size())->flow.source.port;
    // Releasing takes the flow out of the open count but leaves its mapping usable, as the late
    // packet below needs.
    nat.release(mapped);
    EXPECT_EQ(nat.openFlows(), 0u);
    // The ended flow's late packets still find it; the same ends opening again get a new port.
    Bytes late = packet(false, "198.18.0.1", 40000, "10.0.0.1", 80, tcp_flags::ack | tcp_flags::fin, {});
    ASSERT_TRUE(nat.toStack(late.data(), late.size()));
    EXPECT_EQ(readPacket(late.data(), late.size())->flow.source.port, mapped);
    Bytes again = packet(false, "198.18.0.1", 40000, "10.0.0.1", 80, tcp_flags::syn, {});
    ASSERT_TRUE(nat.toStack(again.data(), again.size()));
    // A reused port would let late packets of the ended connection mix with the new one on the
    // stack.
    EXPECT_NE(readPacket(again.data(), again.size())->flow.source.port, mapped);
    // The released flow stays uncounted even though a late packet of it was passed on in between.
    EXPECT_EQ(nat.openFlows(), 1u);
}

// A DNS query for one name, with an EDNS record after the question on request. For
// web.vantle.internal it has 37 bytes: 12 of header, 21 of name (three labels with a length byte
// each, and the closing zero) and 4 of type and class.
QByteArray query(const char *name, quint16 type, bool edns = false)
{
    // The length is given because the bytes contain zeros, at which a plain C string would end.
    QByteArray q("\x12\x34\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
    for (const QByteArray &label : QByteArray(name).split('.')) {
        q.append(char(label.size()));
        q.append(label);
    }
    q.append('\0');
    q.append(char(type >> 8)).append(char(type)).append('\0').append('\1');
    if (edns) {
        // The header has to count the additional record appended next, or a reader would not look
        // for it.
        q[11] = 1;
        q.append(QByteArray("\x00\x00\x29\x10\x00\x00\x00\x00\x00\x00\x00", 11)); // 4096 bytes
    }
    return q;
}

// The device's offload header as the system lays it out (host byte order).
struct Head {
    quint8 flags = 0, gsoType = 0;
    // The checksum's place is counted from checksumStart, not from the packet's start: for TCP
    // over IPv4, 20 and 16 put it at byte 36.
    quint16 headerLength = 0, segmentSize = 0, checksumStart = 0, checksumOffset = 0;
};
// framed() copies the struct as raw bytes and the tests skip a literal 10, so padding or a new
// field would shift every packet.
static_assert(sizeof(Head) == 10);

Bytes framed(const Head &head, const Bytes &packet)
{
    Bytes out(sizeof head + packet.size());
    std::memcpy(out.data(), &head, sizeof head);
    std::memcpy(out.data() + sizeof head, packet.data(), packet.size());
    return out;
}

// What the system leaves in a checksum it lets the device finish: the pseudo-header's sum alone.
void leavePartial(Bytes &p, std::size_t field)
{
    const auto info = readPacket(p.data(), p.size());
    const std::size_t length = info->totalLength - std::size_t(info->headerLength);
    const quint8 *src = &p[info->v6 ? 8 : 12], *dst = &p[info->v6 ? 24 : 16];
    // foldChecksum() returns the complement, so inverting it again gives the folded sum itself.
    // Left in the field, it is counted along when the transport bytes are summed, and the result
    // is the full checksum.
    const quint16 partial = quint16(~foldChecksum(pseudoSum(info->v6, src, dst, info->protocol, length)));
    p[field] = quint8(partial >> 8);
    p[field + 1] = quint8(partial);
}

// Each packet is sent through three ways: finished by takeOffloaded(), passed on unfinished, and
// already complete with an empty header. Then headers that do not fit their packet are tried.
TEST(PacketOffload, ChecksumsTheSystemLeftAreFinishedAndHeadersNoDeviceGivesRefused)
{
    struct Case {
        bool v6;
        int protocol;
        int payload;
    };
    // The payload of one byte makes the transport length odd, 21 bytes, so the sum must handle a
    // last byte without a partner; the empty one leaves just the headers to sum.
    for (const Case c : {Case{false, 6, 3000}, Case{true, 6, 3000}, Case{false, 17, 40}, Case{true, 6, 0}, Case{false, 6, 1}}) {
        SCOPED_TRACE(testing::Message() << "v6 " << c.v6 << " protocol " << c.protocol << " payload " << c.payload);
        const Bytes whole = packet(c.v6, c.v6 ? "fd7a:6e74:6c00::1" : "198.18.0.1", 40000, c.v6 ? "2001:db8::80" : "10.99.0.1",
                                   80, tcp_flags::ack, QByteArray(c.payload, 'x'), c.protocol);
        const std::size_t ip = c.v6 ? 40 : 20, offset = c.protocol == 6 ? 16 : 6;
        Bytes partial = whole;
        leavePartial(partial, ip + offset);
        Bytes frame = framed({.flags = 1, .checksumStart = quint16(ip), .checksumOffset = quint16(offset)}, partial);
        const auto taken = takeOffloaded(frame.data(), frame.size());
        ASSERT_TRUE(taken);
        // Comparing with the packet made from scratch shows that the checksum is right and also
        // that no other byte was touched.
        EXPECT_EQ(Bytes(taken->data, taken->data + taken->size), whole);
        EXPECT_EQ(taken->segmentSize, 0);
        // For a stack that checks none, the checksum stays as the system left it.
        Bytes unfinished = framed({.flags = 1, .checksumStart = quint16(ip), .checksumOffset = quint16(offset)}, partial);
        const auto left = takeOffloaded(unfinished.data(), unfinished.size(), false);
        ASSERT_TRUE(left);
        EXPECT_EQ(Bytes(left->data, left->data + left->size), partial);
        // A finished packet is left as it is.
        Bytes plain = framed({}, whole);
        ASSERT_TRUE(takeOffloaded(plain.data(), plain.size()));
        EXPECT_EQ(Bytes(plain.begin() + 10, plain.end()), whole);
    }

    const Bytes p = packet(false, "198.18.0.1", 40000, "10.99.0.1", 80, tcp_flags::ack, QByteArray(100, 'y'));
    // The packet has 140 bytes, 20 + 20 + 100, and the limits are tried exactly: a start of 140 is
    // the first position outside, and 20 + 119 = 139 leaves room for one of the checksum's two
    // bytes. The refusal must not depend on whether the checksum is to be finished.
    for (const Head bad : {Head{.flags = 1, .checksumStart = 140, .checksumOffset = 16}, // starts past the end
                           Head{.flags = 1, .checksumStart = 20, .checksumOffset = 119}, // its field past the end
                           Head{.gsoType = 3, .segmentSize = 1000}}) {                   // a kind of segment not TCP
        Bytes frame = framed(bad, p);
        EXPECT_FALSE(takeOffloaded(frame.data(), frame.size()));
        EXPECT_FALSE(takeOffloaded(frame.data(), frame.size(), false));
    }
    // One byte less than the offload header itself.
    quint8 shortFrame[9] = {};
    EXPECT_FALSE(takeOffloaded(shortFrame, sizeof shortFrame));
}

// Checks putOffloadHeader() by its fields and by its effect: takeOffloaded() plays the system's
// part and must give back the packet with its full checksum.
TEST(PacketOffload, TheStacksSegmentsGoWithTheirChecksumsLeftAndLargeOnesWithTheAnnouncedSize)
{
    for (const bool v6 : {false, true}) {
        SCOPED_TRACE(v6 ? "IPv6" : "IPv4");
        const auto make = [v6](int payload) {
            QByteArray data(payload, '\0');
            for (int i = 0; i < payload; ++i)
                data[i] = char(i * 7 % 251);
            return packet(v6, v6 ? "2001:db8::80" : "10.99.0.1", 80, v6 ? "fd7a:6e74:6c00::1" : "198.18.0.1", 40000,
                          tcp_flags::ack, data);
        };
        const std::size_t ip = v6 ? 40 : 20;
        // The stack leaves its TCP checksums unmade: whatever is in the field, the system's
        // finishing makes the packet as it should be.
        const auto unsummed = [ip](Bytes p) {
            // Arbitrary bytes in the TCP checksum field. If putOffloadHeader() left them there
            // instead of the pseudo-header's sum, the finished packet would differ from the whole
            // one.
            p[ip + 16] = 0x12;
            p[ip + 17] = 0x34;
            return p;
        };
        struct Case {
            int payload;
            quint16 segmentSize;
            quint8 gsoType; // for IPv4; IPv6's is 4 where this is 1
        };
        // Segmentation is announced just when the payload exceeds the segment size: 59840 bytes
        // are 44 segments of 1360, 1361 is the first size over the limit, and 1360 still fits in
        // one. A segment size of 0 announces none, however large the payload.
        for (const Case c : {Case{59840, 1360, 1}, Case{1361, 1360, 1}, Case{1360, 1360, 0}, Case{100, 1360, 0}, Case{0, 1360, 0},
                             Case{5000, 0, 0}}) {
            SCOPED_TRACE(testing::Message() << "payload " << c.payload << " segment size " << c.segmentSize);
            const Bytes whole = make(c.payload);
            // The nines are leftovers that must be overwritten, since a caller's buffer need not
            // start out cleared.
            Bytes frame = framed({.flags = 9, .gsoType = 9}, unsummed(whole));
            putOffloadHeader(frame.data(), frame.size(), c.segmentSize);
            Head head;
            std::memcpy(&head, frame.data(), sizeof head);
            EXPECT_EQ(head.flags, 1);
            EXPECT_EQ(head.checksumStart, ip);
            EXPECT_EQ(head.checksumOffset, 16);
            EXPECT_EQ(head.gsoType, c.gsoType && v6 ? 4 : c.gsoType);
            EXPECT_EQ(head.segmentSize, c.gsoType ? c.segmentSize : 0);
            // IP and TCP headers together, 40 bytes on IPv4 and 60 on IPv6: the part repeated
            // before each segment. It stays 0 when nothing is to be cut.
            EXPECT_EQ(head.headerLength, c.gsoType ? ip + 20 : 0);
            // What the system does with it, over the whole: the packet as it should be.
            const auto finished = takeOffloaded(frame.data(), frame.size());
            ASSERT_TRUE(finished);
            EXPECT_EQ(finished->segmentSize, c.gsoType ? c.segmentSize : 0);
            EXPECT_EQ(Bytes(finished->data, finished->data + finished->size), whole);
        }
    }
    // Only the headers are read and written: the data may be elsewhere (the stack's buffers).
    const Bytes whole = packet(false, "10.99.0.1", 80, "198.18.0.1", 40000, tcp_flags::ack, QByteArray(3000, 'z'));
    Bytes frame = framed({}, whole);
    // Keeps the 10 bytes of offload header and the 40 of IP and TCP, and fills the payload's place
    // with 0xee. Reading the payload would make the two results differ in the first 50 bytes;
    // writing to it would show in the filler.
    Bytes headersOnly(frame.begin(), frame.begin() + 10 + 40);
    headersOnly.resize(frame.size(), 0xee);
    // Gets the whole frame's size, 3050, since the lengths and the choice to segment depend on it
    // even when the payload is elsewhere.
    putOffloadHeader(headersOnly.data(), frame.size(), 1360);
    putOffloadHeader(frame.data(), frame.size(), 1360);
    EXPECT_EQ(Bytes(headersOnly.begin(), headersOnly.begin() + 50), Bytes(frame.begin(), frame.begin() + 50));
    EXPECT_EQ(Bytes(headersOnly.begin() + 50, headersOnly.end()), Bytes(frame.size() - 50, 0xee));

    // Other packets (the stack's ICMPv6) go as they are, their checksums the stack's.
    const Bytes icmp = packet(true, "2001:db8::80", 0, "fd7a:6e74:6c00::1", 0, 0, QByteArray(24, 'i'), 58);
    Bytes plain = framed({.flags = 9, .gsoType = 9}, icmp);
    putOffloadHeader(plain.data(), plain.size(), 1360);
    // The offload header is cleared, not skipped, so the nines must be gone. The round brackets
    // matter: in braces, 10 and 0 would be a list of two bytes.
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 10), Bytes(10, 0));
    EXPECT_EQ(Bytes(plain.begin() + 10, plain.end()), icmp);
}

// Reads a query, answers it in three ways (address found, no such name, no address of the type
// asked for) and then fits replies to the size the asker can take.
TEST(DnsReplies, AnswersTheTunnelsNamesAndFitsRepliesToUdp)
{
    const QByteArray a = query("Web.vantle.internal", dns_types::a);
    const auto question = readDnsQuery(a);
    ASSERT_TRUE(question);
    // The query spells the name with a capital; it is lowered on reading, so that names compare
    // equal whatever their case.
    EXPECT_EQ(question->name, "web.vantle.internal");
    EXPECT_EQ(question->type, dns_types::a);
    // Without an EDNS record the classic DNS limit of 512 bytes applies; with one, the size it
    // states.
    EXPECT_EQ(question->udpLimit, 512);
    EXPECT_EQ(readDnsQuery(query("x.org", dns_types::a, true))->udpLimit, 4096);

    const QByteArray found = dnsReply(a, *question, true, 0xC6120101u);
    EXPECT_EQ(found.left(2), a.left(2));
    EXPECT_EQ(quint8(found[2]) & 0x80, 0x80); // a reply
    EXPECT_EQ(quint8(found[3]) & 0x0f, 0);    // no error
    EXPECT_EQ(found[7], 1);                   // one answer
    // The address goes out most significant byte first, as the last four bytes of the reply.
    EXPECT_EQ(found.right(4), QByteArray("\xC6\x12\x01\x01", 4));
    const QByteArray missing = dnsReply(a, *question, false, std::nullopt);
    EXPECT_EQ(quint8(missing[3]) & 0x0f, 3); // no such name
    EXPECT_EQ(missing[7], 0);
    const QByteArray six = query("web.vantle.internal", dns_types::aaaa);
    // The name exists but has no IPv6 address. The reply must have no error and no answers,
    // because "no such name" would tell the client to give up on the IPv4 address too.
    const QByteArray noSix = dnsReply(six, *readDnsQuery(six), true, 0xC6120101u);
    EXPECT_EQ(quint8(noSix[3]) & 0x0f, 0);
    EXPECT_EQ(noSix[7], 0);

    // Too long for the client's UDP: header and question only, truncated, so it asks over TCP.
    QByteArray big = found + QByteArray(600, 'x');
    const QByteArray fitted = fitDnsReply(big, *question);
    EXPECT_EQ(fitted.size(), question->end);
    EXPECT_EQ(quint8(fitted[2]) & 0x02, 0x02);
    EXPECT_EQ(fitDnsReply(found, *question), found);

    for (const char *bad : {"", "\x12\x34\x81\x00\x00\x01", "\x12\x34\x01\x00\x00\x02\x00\x00\x00\x00\x00\x00\x01x\x00"})
        EXPECT_FALSE(readDnsQuery(QByteArray(bad))) << bad;
    // Ends within the four bytes of type and class, one of which is left, so the name is whole but
    // the question is not.
    QByteArray cut = a.left(a.size() - 3);
    EXPECT_FALSE(readDnsQuery(cut));
}

// Passes a UDP query through udpReply() and reads the result back as a packet, for both IP
// versions.
TEST(DnsReplies, TheReplyPacketGoesBackToTheAskerWithRightChecksums)
{
    for (const bool v6 : {false, true}) {
        const Bytes asked = v6 ? packet(true, "fd7a:6e74:6c00::1", 5353, "fd7a:6e74:6c00::2", 53, 0, "question", 17)
                               : packet(false, "198.18.0.1", 5353, "198.18.0.2", 53, 0, "question", 17);
        const auto info = readPacket(asked.data(), asked.size());
        ASSERT_TRUE(info);
        EXPECT_EQ(udpPayload(asked.data(), *info), "question");
        const QByteArray reply = udpReply(*info, "the answer");
        EXPECT_TRUE(checksumsHold(reply)) << v6;
        const auto back = readPacket(reinterpret_cast<const quint8 *>(reply.constData()), std::size_t(reply.size()));
        ASSERT_TRUE(back);
        // The ends are swapped, addresses and ports alike. A client takes an answer from the
        // address and port it asked, so the reply must carry those as its source.
        EXPECT_EQ(back->flow.source, info->flow.destination);
        EXPECT_EQ(back->flow.destination, info->flow.source);
        EXPECT_EQ(udpPayload(reinterpret_cast<const quint8 *>(reply.constData()), *back), "the answer");
    }
}

} // namespace
} // namespace tunnel_test

#pragma once

// The address translation in front of the user-space TCP/IP stack. The stack only takes packets
// addressed to itself, so every TCP flow from the TUN device gets a port of its own on the stack's
// side: its packets reach the stack's one listening port with that port as their source, and the
// stack's packets back are given the flow's own addresses again. The stack's connection then names
// its flow by the remote port it sees. Checksums are updated in place.

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <optional>
#include <unordered_map>
#include <vector>

// One side of a flow: an IPv4 address (in the first four bytes) or an IPv6 address, and a port.
struct FlowEnd {
    std::array<quint8, 16> address{};
    quint16 port = 0;
    bool operator==(const FlowEnd &) const = default;
};

struct FlowKey {
    bool v6 = false;
    FlowEnd source;
    FlowEnd destination;
    bool operator==(const FlowKey &) const = default;
};

// What a packet is, read from its headers; none when it is no IPv4 or IPv6 packet we understand
// (truncated, a fragment, IPv6 extension headers).
struct PacketInfo {
    bool v6 = false;
    int protocol = 0;     // 6 TCP, 17 UDP, others as they come
    int headerLength = 0; // of the IP header
    std::size_t totalLength = 0;
    FlowKey flow; // addresses, and the ports for TCP and UDP
    quint8 tcpFlags = 0;
};
std::optional<PacketInfo> readPacket(const quint8 *data, std::size_t size);

namespace tcp_flags {
constexpr quint8 fin = 0x01, syn = 0x02, rst = 0x04, ack = 0x10;
}

// The 16-bit one's complement sum over `data` (an odd last byte padded with zero), not inverted.
quint32 onesSum(const quint8 *data, std::size_t size, quint32 sum = 0);
// Turns a sum into the checksum field's value.
quint16 foldChecksum(quint32 sum);

class FlowNat {
public:
    // `stack4` and `stack6` are the stack's own addresses (4 and 16 bytes); `listenPort` its one
    // listening port.
    FlowNat(std::array<quint8, 4> stack4, std::array<quint8, 16> stack6, quint16 listenPort);

    // A packet from the TUN device: true when it was rewritten for the stack. A SYN of a flow not
    // seen before (or of one that ended) maps it; other packets of unknown flows are refused.
    bool toStack(quint8 *data, std::size_t size);
    // A packet from the stack: true when it was given its flow's addresses back (and then
    // `mappedPort`, when given, is the flow's port on the stack's side).
    bool fromStack(quint8 *data, std::size_t size, quint16 *mappedPort = nullptr);

    // The flow whose packets reach the stack from `mappedPort`.
    std::optional<FlowKey> flowOf(quint16 mappedPort) const;
    // The flow ended: its port may be given to another flow (its late packets still find it until then).
    void release(quint16 mappedPort);
    std::size_t openFlows() const { return m_open; }

private:
    struct Entry {
        FlowKey key;
        bool open = false;
        bool used = false;
    };
    struct KeyHash {
        std::size_t operator()(const FlowKey &key) const;
    };
    std::optional<quint16> allocate(const FlowKey &key);

    std::array<quint8, 4> m_stack4;
    std::array<quint8, 16> m_stack6;
    quint16 m_listenPort;
    std::vector<Entry> m_byPort; // indexed by mapped port
    std::unordered_map<FlowKey, quint16, KeyHash> m_byKey;
    quint32 m_cursor = 0;
    std::size_t m_open = 0;
};

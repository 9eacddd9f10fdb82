/*
 * Rewrites TCP packets in place so that flows to different destinations all reach one listening
 * address and port of a local stack, and turns the stack's packets back. toStack() gives each new
 * flow a mapped source port; fromStack() and flowOf() find the flow again by that port alone. A
 * flow from port 40000 to 443 mapped to 1024 enters the stack as 1024 to the listening port, and
 * the reply leaves as 443 to 40000. release() ends a flow but keeps its entry, so its last packets
 * still pass until the port is given out again.
 */
#include "helpers/tunnel/engine/FlowNat.h"

#include <cstring>

namespace {
constexpr std::size_t kFirstPort = 1024;
// One entry for each 16-bit value, so a port read from a packet indexes m_byPort without a range
// check.
constexpr std::size_t kPorts = 65536;

quint16 get16(const quint8 *p)
{
    return quint16(p[0] << 8 | p[1]);
}

void put16(quint8 *p, quint16 value)
{
    p[0] = quint8(value >> 8);
    p[1] = quint8(value);
}

// Updates the checksum at `field` for `size` bytes (even) that change from `before` to `after`.
void adjust(quint8 *field, const quint8 *before, const quint8 *after, std::size_t size)
{
    // Works from the old checksum alone, without reading the payload: take out the old words, add
    // the new ones. With checksum 0x1234 and a word going from 1 to 3, 0xedcb + 0xfffe + 3 folds
    // to 0xedcd, whose complement is 0x1232.
    quint32 sum = quint16(~get16(field));
    for (std::size_t i = 0; i < size; i += 2) {
        sum += quint16(~get16(before + i));
        sum += get16(after + i);
    }
    put16(field, foldChecksum(sum));
}

// Replaces `size` bytes at `at` with `value`, keeping every checksum in `fields` right.
void replace(quint8 *at, const quint8 *value, std::size_t size, std::initializer_list<quint8 *> fields)
{
    // Room for an IPv6 address, the largest value replaced. The old bytes are saved before the
    // overwrite because adjust() needs both.
    quint8 before[16];
    std::memcpy(before, at, size);
    std::memcpy(at, value, size);
    for (quint8 *field : fields)
        if (field)
            adjust(field, before, at, size);
}

// Ports count only in the TCP checksum; the IPv4 header checksum does not cover them.
void replacePort(quint8 *at, quint16 port, quint8 *checksum)
{
    quint8 bytes[2];
    put16(bytes, port);
    replace(at, bytes, 2, {checksum});
}
} // namespace

// The result is left unfolded so that a sum can go on over several pieces. Only the last piece may
// have an odd size, since its final byte is padded as a high byte: 0xab counts as 0xab00.
quint32 onesSum(const quint8 *data, std::size_t size, quint32 sum)
{
    for (std::size_t i = 0; i + 1 < size; i += 2)
        sum += get16(data + i);
    if (size % 2)
        sum += quint32(data[size - 1]) << 8;
    return sum;
}

quint16 foldChecksum(quint32 sum)
{
    // One round may carry again: 0x1ffff becomes 0x10000, then 1, and the result is 0xfffe.
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return quint16(~sum);
}

std::optional<PacketInfo> readPacket(const quint8 *data, std::size_t size)
{
    if (size < 1)
        return std::nullopt;
    PacketInfo info;
    const int version = data[0] >> 4;
    if (version == 4) {
        if (size < 20)
            return std::nullopt;
        // The low four bits count 32-bit words: a first byte of 0x45 means 20 bytes.
        info.headerLength = (data[0] & 0x0f) * 4;
        info.totalLength = get16(data + 2);
        // Fragments (more to come, or not the first) carry no whole transport header: not ours.
        if (info.headerLength < 20 || info.totalLength < std::size_t(info.headerLength) || info.totalLength > size
            || (get16(data + 6) & 0x3fff) != 0)
            return std::nullopt;
        info.protocol = data[9];
        std::memcpy(info.flow.source.address.data(), data + 12, 4);
        std::memcpy(info.flow.destination.address.data(), data + 16, 4);
    } else if (version == 6) {
        if (size < 40)
            return std::nullopt;
        info.v6 = true;
        info.headerLength = 40;
        // Unlike IPv4's total length, this field leaves out the 40-byte header.
        info.totalLength = 40 + std::size_t(get16(data + 4));
        if (info.totalLength > size)
            return std::nullopt;
        // Extension headers are not walked: a packet with one reports that header's number as its
        // protocol and comes back without ports.
        info.protocol = data[6];
        std::memcpy(info.flow.source.address.data(), data + 8, 16);
        std::memcpy(info.flow.destination.address.data(), data + 24, 16);
    } else {
        return std::nullopt;
    }
    info.flow.v6 = info.v6;
    const quint8 *transport = data + info.headerLength;
    const std::size_t transportSize = info.totalLength - std::size_t(info.headerLength);
    if (info.protocol == 6) {
        // The upper four bits give the TCP header's length in 32-bit words; it must be at least 20
        // bytes and lie within the packet.
        if (transportSize < 20 || std::size_t(transport[12] >> 4) * 4 < 20 || std::size_t(transport[12] >> 4) * 4 > transportSize)
            return std::nullopt;
        info.tcpFlags = transport[13];
    } else if (info.protocol == 17) {
        if (transportSize < 8)
            return std::nullopt;
    } else {
        return info;
    }
    info.flow.source.port = get16(transport);
    info.flow.destination.port = get16(transport + 2);
    return info;
}

std::size_t FlowNat::KeyHash::operator()(const FlowKey &key) const
{
    std::size_t h = key.v6 ? 0x9e3779b97f4a7c15ull : 0;
    const auto mix = [&h](quint64 v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    // All 16 address bytes are hashed for IPv4 too, so the 12 it does not use must be the same in
    // equal keys.
    for (const FlowEnd *end : {&key.source, &key.destination}) {
        quint64 a = 0, b = 0;
        std::memcpy(&a, end->address.data(), 8);
        std::memcpy(&b, end->address.data() + 8, 8);
        mix(a);
        mix(b);
        mix(end->port);
    }
    return h;
}

FlowNat::FlowNat(std::array<quint8, 4> stack4, std::array<quint8, 16> stack6, quint16 listenPort)
    : m_stack4(stack4), m_stack6(stack6), m_listenPort(listenPort), m_byPort(kPorts)
{}

std::optional<quint16> FlowNat::allocate(const FlowKey &key)
{
    // Round the port space: a port whose flow ended is given again only after every other one
    // was, so the stack's lingering state of that flow has long gone.
    for (std::size_t tries = 0; tries < kPorts - kFirstPort; ++tries) {
        // Cursor 0 gives port 1024 and 64511 gives 65535, after which it starts over.
        const quint16 port = quint16(kFirstPort + m_cursor);
        m_cursor = (m_cursor + 1) % quint32(kPorts - kFirstPort);
        if (port == m_listenPort)
            continue;
        Entry &entry = m_byPort[port];
        if (entry.open)
            continue;
        if (entry.used)
            m_byKey.erase(entry.key);
        entry = Entry{key, true, true};
        m_byKey[key] = port;
        ++m_open;
        return port;
    }
    // Every port is held by an open flow; toStack() then refuses the packet.
    return std::nullopt;
}

bool FlowNat::toStack(quint8 *data, std::size_t size)
{
    const auto info = readPacket(data, size);
    if (!info || info->protocol != 6)
        return false;
    // Only a SYN without ACK or RST starts a flow, so stray packets of unknown flows use up no
    // port.
    const bool opening = (info->tcpFlags & (tcp_flags::syn | tcp_flags::ack | tcp_flags::rst)) == tcp_flags::syn;
    auto found = m_byKey.find(info->flow);
    std::optional<quint16> port;
    // After release() the flow's remaining packets still go to its old port, while a new SYN with
    // the same addresses and ports gets a fresh one, away from the ended connection's state.
    if (found != m_byKey.end() && (m_byPort[found->second].open || !opening))
        port = found->second;
    else if (opening)
        port = allocate(info->flow);
    if (!port)
        return false;

    quint8 *tcp = data + info->headerLength;
    quint8 *tcpSum = tcp + 16;
    // The TCP checksum covers the IP addresses through its pseudo header, so it changes with them.
    // IPv4 also has a header checksum at byte 10; IPv6 has none.
    if (info->v6) {
        replace(data + 24, m_stack6.data(), 16, {tcpSum});
    } else {
        replace(data + 16, m_stack4.data(), 4, {tcpSum, data + 10});
    }
    replacePort(tcp, *port, tcpSum);
    replacePort(tcp + 2, m_listenPort, tcpSum);
    return true;
}

bool FlowNat::fromStack(quint8 *data, std::size_t size, quint16 *mappedPort)
{
    const auto info = readPacket(data, size);
    if (!info || info->protocol != 6 || info->flow.source.port != m_listenPort)
        return false;
    const Entry &entry = m_byPort[info->flow.destination.port];
    // Tests `used`, not `open`, so that the stack can still send its closing packets after
    // release().
    if (!entry.used || entry.key.v6 != info->v6)
        return false;
    quint8 *tcp = data + info->headerLength;
    quint8 *tcpSum = tcp + 16;
    // The sender becomes the destination the client first asked for, as the client would not match
    // a reply from the stack's own address.
    if (info->v6)
        replace(data + 8, entry.key.destination.address.data(), 16, {tcpSum});
    else
        replace(data + 12, entry.key.destination.address.data(), 4, {tcpSum, data + 10});
    replacePort(tcp, entry.key.destination.port, tcpSum);
    replacePort(tcp + 2, entry.key.source.port, tcpSum);
    if (mappedPort)
        *mappedPort = info->flow.destination.port;
    return true;
}

// Still answers after release(), until allocate() gives the port to another flow.
std::optional<FlowKey> FlowNat::flowOf(quint16 mappedPort) const
{
    const Entry &entry = m_byPort[mappedPort];
    if (!entry.used)
        return std::nullopt;
    return entry.key;
}

void FlowNat::release(quint16 mappedPort)
{
    Entry &entry = m_byPort[mappedPort];
    // A second release of the same port does nothing, which keeps m_open right.
    if (entry.open) {
        entry.open = false;
        --m_open;
    }
}

/*
 * Parses and builds DNS messages and the UDP packets around them, writing multi-byte fields high
 * byte first. readDnsQuery() validates a message and notes where its question ends; the reply
 * builders cut at that offset without checking it, so they need the very query the question was
 * read from. udpPayload() takes the message out of a packet readPacket() has accepted, and
 * udpReply() wraps the answer in a new packet going the other way.
 */
#include "helpers/tunnel/engine/DnsReplies.h"

#include <cstring>

namespace {
quint16 get16(const char *p)
{
    return quint16(quint8(p[0]) << 8 | quint8(p[1]));
}

void put16(QByteArray &out, int at, quint16 value)
{
    out[at] = char(value >> 8);
    out[at + 1] = char(value);
}

void append16(QByteArray &out, quint16 value)
{
    out.append(char(value >> 8));
    out.append(char(value));
}

// Header and question of a reply with `rcode`, the answers' count left at zero.
QByteArray replyHead(const QByteArray &query, const DnsQuestion &question, int rcode)
{
    // Cutting here drops whatever followed the question, such as an OPT record, so the three
    // record counts are cleared below to match.
    QByteArray out = query.left(question.end);
    // Reply, the query's opcode and "recursion desired", "recursion available".
    out[2] = char(0x80 | (quint8(query[2]) & 0x79));
    // The low four bits carry the result: 0x80 is success, 0x82 server failure, 0x83 no such name.
    out[3] = char(0x80 | rcode);
    put16(out, 4, 1);
    put16(out, 6, 0);
    put16(out, 8, 0);
    put16(out, 10, 0);
    return out;
}
} // namespace

std::optional<DnsQuestion> readDnsQuery(const QByteArray &message)
{
    if (message.size() < 12)
        return std::nullopt;
    const char *m = message.constData();
    // A query (no reply bit), opcode 0, one question.
    if ((quint8(m[2]) & 0xf8) != 0 || get16(m + 4) != 1)
        return std::nullopt;
    DnsQuestion q;
    q.id = get16(m);
    int at = 12;
    // Each round reads a length byte and that many characters; a zero length ends the name. Labels
    // "ab" and "c" take bytes 12 to 17, so `at` stops at 18 and, with type and class, the question
    // ends at 22.
    while (true) {
        if (at >= message.size())
            return std::nullopt;
        const int length = quint8(m[at]);
        ++at;
        if (length == 0)
            break;
        // Compression has no place in a query's question; a label is at most 63 bytes.
        if (length > 63 || at + length > message.size() || q.name.size() + length + 1 > 253)
            return std::nullopt;
        if (!q.name.isEmpty())
            q.name.append('.');
        q.name.append(QByteArray(m + at, length).toLower());
        at += length;
    }
    // Type and class, two bytes each, must still follow the name.
    if (at + 4 > message.size())
        return std::nullopt;
    q.type = get16(m + at);
    q.klass = get16(m + at + 2);
    q.end = at + 4;
    // An OPT record among the additional ones gives the client's UDP size in its class field.
    if (get16(m + 6) == 0 && get16(m + 8) == 0 && get16(m + 10) == 1 && q.end + 11 <= message.size() && m[q.end] == 0
        && get16(m + q.end + 1) == 41)
        q.udpLimit = std::max<quint16>(512, get16(m + q.end + 3));
    return q;
}

QByteArray dnsReply(const QByteArray &query, const DnsQuestion &question, bool known, const std::optional<quint32> &address)
{
    QByteArray out = replyHead(query, question, known ? 0 : 3);
    if (known && address && question.type == dns_types::a && question.klass == 1) {
        put16(out, 6, 1);
        // The two top bits mark a pointer; the rest, 12, is the offset where the question's name
        // starts, right after the header.
        append16(out, 0xc00c); // the question's name
        append16(out, dns_types::a);
        append16(out, 1);
        // The time to live has 32 bits: this is its upper half, the 60 its lower.
        append16(out, 0);
        append16(out, 60); // seconds to keep it
        // Length of the data that follows. The address goes high half first: 0x0a000001 is written
        // as 0x0a00, then 0x0001.
        append16(out, 4);
        append16(out, quint16(*address >> 16));
        append16(out, quint16(*address));
    }
    return out;
}

QByteArray dnsFailure(const QByteArray &query, const DnsQuestion &question)
{
    return replyHead(query, question, 2);
}

QByteArray fitDnsReply(const QByteArray &reply, const DnsQuestion &question)
{
    if (reply.size() <= question.udpLimit)
        return reply;
    // Too short to hold the question, so there is no question end to cut at.
    if (reply.size() < question.end)
        return reply.left(question.udpLimit);
    // With a limit of 512, a 900-byte reply whose question ends at 29 becomes these 29 bytes, with
    // the record counts cleared because no records are left.
    QByteArray out = reply.left(question.end);
    out[2] = char(quint8(out[2]) | 0x02);
    put16(out, 6, 0);
    put16(out, 8, 0);
    put16(out, 10, 0);
    return out;
}

QByteArray udpPayload(const quint8 *data, const PacketInfo &info)
{
    const quint8 *udp = data + info.headerLength;
    // The smaller of the length UDP claims and what the IP packet really holds, so a false claim
    // cannot lead past the packet's end.
    const std::size_t length = std::min<std::size_t>(quint16(udp[4] << 8 | udp[5]),
                                                     info.totalLength - std::size_t(info.headerLength));
    if (length < 8)
        return {};
    return QByteArray(reinterpret_cast<const char *>(udp + 8), qsizetype(length - 8));
}

QByteArray udpReply(const PacketInfo &query, const QByteArray &payload)
{
    const int addressSize = query.v6 ? 16 : 4;
    const int header = query.v6 ? 40 : 20;
    // For a 100-byte payload this is 108. IPv6 states just that, as its length field leaves out
    // its own header; IPv4 states 128, header included.
    const int udpLength = 8 + int(payload.size());
    QByteArray out(header + udpLength, '\0');
    auto *p = reinterpret_cast<quint8 *>(out.data());
    const quint8 *from = query.flow.destination.address.data();
    const quint8 *to = query.flow.source.address.data();
    if (query.v6) {
        p[0] = 0x60;
        p[4] = quint8(udpLength >> 8);
        p[5] = quint8(udpLength);
        p[6] = 17;
        p[7] = 64;
        std::memcpy(p + 8, from, 16);
        std::memcpy(p + 24, to, 16);
    } else {
        p[0] = 0x45;
        p[2] = quint8(out.size() >> 8);
        p[3] = quint8(out.size());
        p[6] = 0x40; // don't fragment
        p[8] = 64;
        p[9] = 17;
        std::memcpy(p + 12, from, 4);
        std::memcpy(p + 16, to, 4);
        // The checksum bytes are still zero here, as the sum requires; the same holds for the UDP
        // checksum below.
        const quint16 sum = foldChecksum(onesSum(p, 20));
        p[10] = quint8(sum >> 8);
        p[11] = quint8(sum);
    }
    quint8 *udp = p + header;
    udp[0] = quint8(query.flow.destination.port >> 8);
    udp[1] = quint8(query.flow.destination.port);
    udp[2] = quint8(query.flow.source.port >> 8);
    udp[3] = quint8(query.flow.source.port);
    udp[4] = quint8(udpLength >> 8);
    udp[5] = quint8(udpLength);
    std::memcpy(udp + 8, payload.constData(), size_t(payload.size()));
    // The checksum covers a pseudo header of both addresses, the protocol and the length.
    quint32 sum = onesSum(from, std::size_t(addressSize));
    sum = onesSum(to, std::size_t(addressSize), sum);
    // Protocol and length enter as plain numbers, which adds the same as their 16-bit words in the
    // pseudo header.
    sum += 17 + quint32(udpLength);
    sum = onesSum(udp, std::size_t(udpLength), sum);
    quint16 checksum = foldChecksum(sum);
    // In UDP a zero field means no checksum was made; 0xffff stands for the same value in ones'
    // complement.
    if (checksum == 0)
        checksum = 0xffff;
    udp[6] = quint8(checksum >> 8);
    udp[7] = quint8(checksum);
    return out;
}

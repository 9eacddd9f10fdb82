#pragma once

// DNS as the tunnel answers it: the question of a query read from its UDP packet, answers for the
// tunnel's own names, replies fitted to what a UDP client takes, and the UDP packet that carries a
// reply back to the client.

#include "helpers/tunnel/engine/FlowNat.h"

#include <QByteArray>

#include <optional>

struct DnsQuestion {
    quint16 id = 0;
    QByteArray name;  // lower case, dotted, without the last dot
    quint16 type = 0; // 1 A, 28 AAAA, …
    quint16 klass = 0;
    int end = 0;            // where the question ends in the message
    quint16 udpLimit = 512; // what the client takes over UDP (its EDNS size, if it gave one)
};

namespace dns_types {
constexpr quint16 a = 1, aaaa = 28;
}

// A standard query with one question; none for anything else.
std::optional<DnsQuestion> readDnsQuery(const QByteArray &message);

// The reply to `query` about one of the tunnel's names: an A record with `address` when there is
// one (and the question asks for A), no records for a known name's other types, else "no such
// name".
QByteArray dnsReply(const QByteArray &query, const DnsQuestion &question, bool known, const std::optional<quint32> &address);
// A "server failure" reply to the query.
QByteArray dnsFailure(const QByteArray &query, const DnsQuestion &question);
// A reply as a UDP client may take it: whole when it fits in `limit`, else its header and
// question with the truncation bit set (the client asks again over TCP).
QByteArray fitDnsReply(const QByteArray &reply, const DnsQuestion &question);

// The UDP packet answering `query` (whose addresses and ports are swapped) with `payload`.
QByteArray udpReply(const PacketInfo &query, const QByteArray &payload);
// The UDP payload of a packet read with readPacket().
QByteArray udpPayload(const quint8 *data, const PacketInfo &info);

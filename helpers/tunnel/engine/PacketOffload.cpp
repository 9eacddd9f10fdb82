#include "helpers/tunnel/engine/PacketOffload.h"

#include "helpers/tunnel/device/TunDevice.h"
#include "helpers/tunnel/engine/FlowNat.h"

#include <cstring>

namespace {
// The device's virtio-net header, in the host's byte order (<linux/virtio_net.h> is no C++).
struct virtio_net_hdr {
    quint8 flags;
    quint8 gso_type;
    quint16 hdr_len;
    quint16 gso_size;
    quint16 csum_start;
    quint16 csum_offset;
};
constexpr quint8 VIRTIO_NET_HDR_F_NEEDS_CSUM = 1;
constexpr quint8 VIRTIO_NET_HDR_GSO_NONE = 0;
constexpr quint8 VIRTIO_NET_HDR_GSO_TCPV4 = 1;
constexpr quint8 VIRTIO_NET_HDR_GSO_TCPV6 = 4;
constexpr quint8 VIRTIO_NET_HDR_GSO_ECN = 0x80;
constexpr std::size_t kHeader = sizeof(virtio_net_hdr);
static_assert(kHeader == TunDevice::kOffloadHeaderSize);

void putBigEndian16(quint8 *p, quint16 value)
{
    p[0] = quint8(value >> 8);
    p[1] = quint8(value);
}
} // namespace

std::optional<OffloadedPacket> takeOffloaded(quint8 *frame, std::size_t size, bool finishChecksum)
{
    if (size < kHeader)
        return std::nullopt;
    virtio_net_hdr header;
    std::memcpy(&header, frame, kHeader);
    quint8 *packet = frame + kHeader;
    const std::size_t length = size - kHeader;
    const quint8 kind = header.gso_type & quint8(~VIRTIO_NET_HDR_GSO_ECN);
    if (kind != VIRTIO_NET_HDR_GSO_NONE && kind != VIRTIO_NET_HDR_GSO_TCPV4 && kind != VIRTIO_NET_HDR_GSO_TCPV6)
        return std::nullopt;
    if (header.flags & VIRTIO_NET_HDR_F_NEEDS_CSUM) {
        const std::size_t start = header.csum_start;
        const std::size_t at = start + header.csum_offset;
        if (start >= length || at + 2 > length)
            return std::nullopt;
        if (!finishChecksum)
            return OffloadedPacket{packet, length, kind == VIRTIO_NET_HDR_GSO_NONE ? quint16(0) : quint16(header.gso_size)};
        // The field holds the sum of the pseudo-header: summed with everything from `start` on, it
        // makes the checksum. A sum of zero is written as its other form, which UDP requires.
        quint16 sum = foldChecksum(onesSum(packet + start, length - start));
        if (sum == 0)
            sum = 0xffff;
        putBigEndian16(packet + at, sum);
    }
    return OffloadedPacket{packet, length, kind == VIRTIO_NET_HDR_GSO_NONE ? quint16(0) : quint16(header.gso_size)};
}

void putOffloadHeader(quint8 *frame, std::size_t size, quint16 segmentSize)
{
    virtio_net_hdr header{};
    quint8 *packet = frame + kHeader;
    const std::size_t length = size - kHeader;
    const auto info = readPacket(packet, length);
    if (info && info->protocol == 6) {
        quint8 *tcp = packet + info->headerLength;
        const std::size_t tcpLength = info->totalLength - std::size_t(info->headerLength);
        const std::size_t tcpHeader = std::size_t(tcp[12] >> 4) * 4;
        // The system finishes the checksum from the pseudo-header's sum (over each piece of a large
        // segment, from the whole one's length, as its own large segments carry it); a packet it
        // delivers to itself it takes as checked.
        header.flags = VIRTIO_NET_HDR_F_NEEDS_CSUM;
        header.csum_start = quint16(info->headerLength);
        header.csum_offset = 16;
        const std::size_t addressSize = info->v6 ? 16 : 4;
        const quint8 *source = packet + (info->v6 ? 8 : 12);
        const quint32 pseudo = onesSum(source + addressSize, addressSize, onesSum(source, addressSize)) + 6 + quint32(tcpLength);
        putBigEndian16(tcp + 16, quint16(~foldChecksum(pseudo)));
        if (segmentSize > 0 && tcpLength - tcpHeader > segmentSize) {
            header.gso_type = info->v6 ? VIRTIO_NET_HDR_GSO_TCPV6 : VIRTIO_NET_HDR_GSO_TCPV4;
            header.hdr_len = quint16(std::size_t(info->headerLength) + tcpHeader);
            header.gso_size = segmentSize;
        }
    }
    std::memcpy(frame, &header, kHeader);
}

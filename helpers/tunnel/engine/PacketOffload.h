#pragma once

// Packets through a TUN device whose offloads are on: each one goes behind a virtio-net header.
// The system hands over TCP segments larger than the device's MTU (cut no further) and packets
// whose checksum it left for the device to finish; the stack's large segments go to the system
// whole, with the segment size the system's side of the connection announced, and the system cuts
// them into segments of that size where they must be cut at all, and finishes their checksums.

#include <QtGlobal>

#include <cstddef>
#include <optional>

// What the header in front of a packet from the device says, once its checksum is finished.
struct OffloadedPacket {
    const quint8 *data = nullptr; // the IP packet
    std::size_t size = 0;
    quint16 segmentSize = 0; // the sender's segment size when the packet is a large segment
};

// Reads the header in front of a packet from the device (`frame`, `size` bytes with the header) and,
// with `finishChecksum`, finishes the packet's checksum where the header says it was left (a stack
// that checks no checksum of the system's packets needs it not). None when the header is none the
// device gives (a checksum outside the packet, a kind of segment other than TCP).
std::optional<OffloadedPacket> takeOffloaded(quint8 *frame, std::size_t size, bool finishChecksum = true);

// Writes the header in front of a packet of the stack's for the device: `frame` holds the header's
// room and then the IP packet, `size` bytes in all. Only the packet's headers are read and written
// (the data behind them may be elsewhere, as long as `size` counts it). A TCP segment's checksum is
// left for the system to finish, whatever the stack put there; one with more than `segmentSize`
// bytes of data goes as a large segment of that size. Any other packet goes as it is, its
// checksums the stack's.
void putOffloadHeader(quint8 *frame, std::size_t size, quint16 segmentSize);

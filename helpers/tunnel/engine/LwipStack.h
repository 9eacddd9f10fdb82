#pragma once

// lwIP for the tunnel's stack: its headers, its thread (one for the process, started by the first
// stack), the core lock every use of the stack holds, and its buffers for the device's packets.

#include <lwip/init.h>
#include <lwip/ip.h>
#include <lwip/netif.h>
#include <lwip/pbuf.h>
#include <lwip/tcp.h>
#include <lwip/tcpip.h>

#include <QtGlobal>

#include <cstddef>

class LwipStack {
public:
    struct Lock {
        Lock() { LOCK_TCPIP_CORE(); }
        ~Lock() { UNLOCK_TCPIP_CORE(); }
        Lock(const Lock &) = delete;
        Lock &operator=(const Lock &) = delete;
    };

    // Starts lwIP's thread once for the process and waits until it runs.
    static void start();
    // The packet in lwIP's buffers: a large one in pieces chained, the headers in the first; none
    // when lwIP has no room.
    static pbuf *packetBuffer(const quint8 *data, std::size_t size);
};

#pragma once

// The part of the tunnel's network stack that runs off the main thread: lwIP's interface on the
// TUN device, the device's packets in and out, and the bytes of every flow between lwIP and its
// channel's socket, on a packet thread of its own. Everything in it is guarded by lwIP's core
// lock. The tunnel on the main thread hears of new flows and DNS queries through its hooks.

#include "helpers/tunnel/device/TunDevice.h"
#include "helpers/tunnel/engine/DnsRateLimit.h"
#include "helpers/tunnel/engine/FlowCredit.h"
#include "helpers/tunnel/engine/FlowNat.h"
#include "helpers/tunnel/engine/LwipStack.h"
#include "helpers/tunnel/words/TunnelNetworkPlan.h"

#include <QByteArray>

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

struct PacketInfo;

class PacketPlane {
public:
    struct Hooks {
        std::function<void(quint16)> accepted;
        std::function<void(std::shared_ptr<PacketInfo>, QByteArray)> dns;
    };

    // Sets up lwIP's interface on the device and starts the packet thread; throws UserError when
    // the stack cannot be set up.
    PacketPlane(int tunFd, bool offloads, const TunnelAddresses &addresses, Hooks hooks);
    ~PacketPlane() { stop(); }

    // Ends the packet thread and every flow (their resets still reach the device's side).
    void stop();

    // Main thread.
    std::optional<FlowKey> flowKey(quint16 port);
    // The flow's channel is there: `fd` carries its bytes (and is closed when the flow has gone).
    void attach(quint16 port, int fd);
    // The flow cannot be carried: the device's side gets a reset.
    void refuse(quint16 port);
    void writeToDevice(const QByteArray &packet);

    qint32 open() const { return m_open.load(); }
    qint64 total() const { return m_total.load(); }
    qint64 bytesOut() const { return m_bytesOut.load(); }
    qint64 bytesIn() const { return m_bytesIn.load(); }
    qint64 dropped() const { return m_dropped.load(); }
    qint64 dnsLimited() const { return m_dnsLimited.load(); }

private:
    static constexpr std::size_t kChunk = 64 * 1024;
    // The largest packet from the device: an IPv6 header and the most its length field says.
    static constexpr std::size_t kLargestPacket = 40 + 0xffff;
    // The most an IP and a TCP header take together (IPv4's with options), and the pieces of one
    // packet one write to the device takes.
    static constexpr std::size_t kLargestHeaders = 60 + 60;
    static constexpr int kOutParts = 16;
    // What a flow holds from the device's side beyond lwIP's own window: acknowledged at once,
    // written to its channel as the channel takes it.
    static constexpr std::size_t kFlowHold = 256 * 1024;

    struct Flow {
        quint16 port = 0;
        FlowKey key;
        tcp_pcb *pcb = nullptr;
        int fd = -1;
        std::deque<pbuf *> up; // from the device's side, not yet written to the channel
        std::size_t upOffset = 0;
        FlowCredit credit{kFlowHold}; // how far lwIP's window reopens for what `up` holds
        QByteArray down;              // from the channel, not yet taken by lwIP
        bool peerFin = false;         // the device's side sent its end
        bool upShut = false;          // and the channel was told
        bool fdEof = false;           // the channel's side ended
        bool finSent = false;         // and the device's side was told
        // The channel's socket may have bytes: cleared when a read finds it empty, set again when
        // the poll reports it, so a segment acknowledged costs no read that finds nothing.
        bool fdReadable = true;
        bool gone = false;    // over; kept until the pump's next round so references stay good
        bool aborted = false; // its connection was reset (a callback then tells lwIP so)
        PacketPlane *plane = nullptr;
    };

    // lwIP's interface and callbacks.
    static err_t initNetif(netif *n);
    static err_t output4(netif *n, pbuf *p, const ip4_addr_t *) { return static_cast<PacketPlane *>(n->state)->output(p); }
    static err_t output6(netif *n, pbuf *p, const ip6_addr_t *) { return static_cast<PacketPlane *>(n->state)->output(p); }
    err_t output(pbuf *p);
    static err_t onAccept(void *arg, tcp_pcb *pcb, err_t err);
    static err_t onRecv(void *arg, tcp_pcb *, pbuf *p, err_t);
    static err_t onSent(void *arg, tcp_pcb *, u16_t);
    static void onError(void *arg, err_t);

    // A flow's bytes each way, and its end.
    void drainUp(Flow &flow);
    void pumpDown(Flow &flow);
    static std::size_t sendRoom(tcp_pcb *pcb);
    void finishIfDone(Flow &flow);
    void abort(Flow &flow);
    static void detach(tcp_pcb *pcb);
    void forget(Flow &flow);

    // The packet thread.
    void wake();
    void wakeFromElsewhere();
    void run();
    void readDevice();

    int m_tun;
    int m_head; // the offload header in front of every packet of the device's, if any
    int m_wake = -1;
    quint32 m_dns4;
    FlowNat m_nat;
    Hooks m_hooks;
    netif m_netif{};
    tcp_pcb *m_listener = nullptr;
    std::unordered_map<quint16, std::unique_ptr<Flow>> m_flows;
    std::vector<std::unique_ptr<Flow>> m_dead;
    std::thread m_thread;
    std::atomic<std::thread::id> m_packetThread{}; // set by the packet thread as it starts
    std::atomic<bool> m_deviceWritten{false};      // a packet went to the device since the last look
    std::atomic<bool> m_stopping{false};
    std::atomic<qint32> m_open{0};
    std::atomic<qint64> m_total{0};
    std::atomic<qint64> m_bytesOut{0};
    std::atomic<qint64> m_bytesIn{0};
    std::atomic<qint64> m_dropped{0};
    // DNS queries past their source's rate; read on the main thread.
    std::atomic<qint64> m_dnsLimited{0};
    DnsRateLimit m_dnsRate; // the packet thread's own
    // Per flow, by its port on the stack's side: the segment size the system announced.
    std::vector<quint16> m_segmentSize;
    quint8 m_inBuffer[TunDevice::kOffloadHeaderSize + kLargestPacket];
    quint8 m_outBuffer[TunDevice::kOffloadHeaderSize + kLargestPacket];
    quint8 m_downBuffer[kChunk];
};

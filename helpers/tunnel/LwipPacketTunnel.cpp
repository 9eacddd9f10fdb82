#include "helpers/tunnel/LwipPacketTunnel.h"

#include "core/Errors.h"
#include "core/TaskHandle.h"
#include "helpers/tunnel/DnsRateLimit.h"
#include "helpers/tunnel/DnsRelay.h"
#include "helpers/tunnel/DnsReplies.h"
#include "helpers/tunnel/FlowCredit.h"
#include "helpers/tunnel/FlowNat.h"
#include "helpers/tunnel/PacketOffload.h"

#include <QHostAddress>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>

#include <QCoro/QCoroLocalSocket>

// Debian's lwipopts.h declares its port's locking functions without C linkage: declared here
// first, they keep it.
extern "C" {
void sys_lock_tcpip_core(void);
void sys_unlock_tcpip_core(void);
void sys_check_core_locking(void);
void sys_mark_tcpip_thread(void);
}
#include <lwip/init.h>
#include <lwip/ip.h>
#include <lwip/netif.h>
#include <lwip/pbuf.h>
#include <lwip/tcp.h>
#include <lwip/tcpip.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

Q_LOGGING_CATEGORY(lcPackets, "vantle.tunnel.packets")

namespace {
// The stack's own addresses behind the translation, and its one listening port.
constexpr std::array<quint8, 4> kStack4 = {198, 19, 255, 254};
constexpr quint16 kListenPort = 1;
constexpr std::size_t kChunk = 64 * 1024;
constexpr int kMtu = 1400;
constexpr tcpwnd_size_t kSendBuffer = 4 * TCP_SND_BUF;
// With the device's offloads on, the stack's segments towards the device are up to this large (a
// whole number of the system's own segments); lwIP's 16-bit lengths and allocations hold them.
constexpr std::size_t kLargeSegment = 60000;
// The largest packet from the device: an IPv6 header and the most its length field says.
constexpr std::size_t kLargestPacket = 40 + 0xffff;
// lwIP allocates a packet's buffer with a 16-bit size: a large one is taken in pieces.
constexpr std::size_t kPiece = 32768;
// What a flow holds from the device's side beyond lwIP's own window: acknowledged at once, written
// to its channel as the channel takes it. The socket to the channel gets room for about as much
// again (the system may give it less).
constexpr std::size_t kFlowHold = 256 * 1024;
constexpr int kChannelSocketBuffer = 512 * 1024;
// The pieces of held bytes one write to the channel's socket takes.
constexpr int kUpParts = 32;

std::array<quint8, 16> stack6Of(const TunnelAddresses &addresses)
{
    // The last address of the tunnel's IPv6 network: the device's own stays the first.
    const Q_IPV6ADDR own = QHostAddress(addresses.ipv6Address).toIPv6Address();
    std::array<quint8, 16> out{};
    std::memcpy(out.data(), own.c, 16);
    out[14] = 0xff;
    out[15] = 0xfe;
    return out;
}

// lwIP's thread, started once for the process; every use of the stack holds its core lock.
void startLwip()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::mutex lock;
        std::condition_variable ready;
        bool up = false;
        struct Wait {
            std::mutex *lock;
            std::condition_variable *ready;
            bool *up;
        } wait{&lock, &ready, &up};
        tcpip_init(
            [](void *arg) {
                auto *w = static_cast<Wait *>(arg);
                std::lock_guard guard(*w->lock);
                *w->up = true;
                w->ready->notify_all();
            },
            &wait);
        std::unique_lock guard(lock);
        ready.wait(guard, [&] { return up; });
    });
}

struct CoreLock {
    CoreLock() { LOCK_TCPIP_CORE(); }
    ~CoreLock() { UNLOCK_TCPIP_CORE(); }
    CoreLock(const CoreLock &) = delete;
    CoreLock &operator=(const CoreLock &) = delete;
};

QString addressText(const FlowKey &key, const FlowEnd &end)
{
    if (key.v6) {
        Q_IPV6ADDR raw;
        std::memcpy(raw.c, end.address.data(), 16);
        return QHostAddress(raw).toString();
    }
    return QHostAddress(quint32(end.address[0]) << 24 | quint32(end.address[1]) << 16 | quint32(end.address[2]) << 8 |
                        end.address[3])
        .toString();
}

quint32 ipv4Of(const QString &text)
{
    return QHostAddress(text).toIPv4Address();
}
} // namespace

// The part of the stack that runs off the main thread: the device's packets in and out, and the
// bytes of every flow between lwIP and its channel's socket. Everything in it is guarded by lwIP's
// core lock.
class PacketPlane {
public:
    struct Hooks {
        std::function<void(quint16)> accepted;
        std::function<void(std::shared_ptr<PacketInfo>, QByteArray)> dns;
    };

    PacketPlane(int tunFd, bool offloads, const TunnelAddresses &addresses, Hooks hooks)
        : m_tun(tunFd), m_head(offloads ? TunDevice::kOffloadHeaderSize : 0), m_dns4(ipv4Of(addresses.dnsServer)),
          m_nat(kStack4, stack6Of(addresses), kListenPort), m_hooks(std::move(hooks))
    {
        if (m_head)
            m_segmentSize.resize(65536);
        m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (m_wake < 0)
            throw UserError(QStringLiteral("The tunnel could not start its packet thread."));
        startLwip();
        CoreLock lock;
        ip4_addr_t address, mask, gateway;
        IP4_ADDR(&address, kStack4[0], kStack4[1], kStack4[2], kStack4[3]);
        ip4addr_aton(addresses.ipv4Mask.toLatin1().constData(), &mask);
        ip4_addr_set_zero(&gateway);
        if (!netif_add(&m_netif, &address, &mask, &gateway, this, &PacketPlane::initNetif, ip_input)) {
            ::close(m_wake);
            throw UserError(QStringLiteral("The tunnel could not set up its network stack."));
        }
        ip6_addr_t six;
        const auto stack6 = stack6Of(addresses);
        std::memcpy(&six.addr, stack6.data(), 16);
        ip6_addr_clear_zone(&six);
        s8_t index = 0;
        if (netif_add_ip6_address(&m_netif, &six, &index) == ERR_OK)
            netif_ip6_addr_set_state(&m_netif, index, IP6_ADDR_PREFERRED);
        netif_set_default(&m_netif);
        netif_set_link_up(&m_netif);
        netif_set_up(&m_netif);

        tcp_pcb *pcb = tcp_new_ip_type(IPADDR_TYPE_ANY);
        if (pcb && tcp_bind(pcb, IP_ANY_TYPE, kListenPort) == ERR_OK)
            m_listener = tcp_listen(pcb);
        if (!m_listener) {
            if (pcb)
                tcp_close(pcb);
            netif_remove(&m_netif);
            ::close(m_wake);
            throw UserError(QStringLiteral("The tunnel could not set up its network stack."));
        }
        tcp_arg(m_listener, this);
        tcp_accept(m_listener, &PacketPlane::onAccept);
        m_thread = std::thread([this] { run(); });
    }

    ~PacketPlane() { stop(); }

    void stop()
    {
        if (m_stopping.exchange(true))
            return;
        wake();
        if (m_thread.joinable())
            m_thread.join();
        CoreLock lock;
        // The resets of the flows ended here still reach the device's side.
        while (!m_flows.empty())
            abort(*m_flows.begin()->second);
        m_dead.clear();
        if (m_listener) {
            tcp_arg(m_listener, nullptr);
            tcp_accept(m_listener, nullptr);
            tcp_close(m_listener);
            m_listener = nullptr;
        }
        netif_set_down(&m_netif);
        netif_remove(&m_netif);
        ::close(m_wake);
    }

    // Main thread.
    std::optional<FlowKey> flowKey(quint16 port)
    {
        CoreLock lock;
        if (!m_flows.count(port))
            return std::nullopt;
        return m_flows[port]->key;
    }

    // The flow's channel is there: `fd` carries its bytes (and is closed when the flow has gone).
    void attach(quint16 port, int fd)
    {
        {
            CoreLock lock;
            auto found = m_flows.find(port);
            if (found != m_flows.end() && found->second->pcb && found->second->fd < 0) {
                Flow &flow = *found->second;
                // The packet thread reads and writes every flow under the stack's lock: a call that
                // waited for one flow's channel would stop every flow, and the device, with it.
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
                ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kChannelSocketBuffer, sizeof kChannelSocketBuffer);
                flow.fd = fd;
                drainUp(flow);
                pumpDown(flow);
                finishIfDone(flow);
                fd = -1;
            }
        }
        if (fd >= 0)
            ::close(fd);
        wake();
    }

    // The flow cannot be carried: the device's side gets a reset.
    void refuse(quint16 port)
    {
        CoreLock lock;
        auto found = m_flows.find(port);
        if (found != m_flows.end())
            abort(*found->second);
    }

    void writeToDevice(const QByteArray &packet)
    {
        if (m_stopping)
            return;
        // A packet of its own goes as it is, behind a header that says so.
        quint8 head[TunDevice::kOffloadHeaderSize] = {};
        const iovec parts[] = {{head, std::size_t(m_head)}, {const_cast<char *>(packet.constData()), std::size_t(packet.size())}};
        if (::writev(m_tun, parts, 2) < 0)
            ++m_dropped;
    }

    qint32 open() const { return m_open.load(); }
    qint64 total() const { return m_total.load(); }
    qint64 bytesOut() const { return m_bytesOut.load(); }
    qint64 bytesIn() const { return m_bytesIn.load(); }
    qint64 dropped() const { return m_dropped.load(); }
    qint64 dnsLimited() const { return m_dnsLimited.load(); }

private:
    struct Flow {
        quint16 port = 0;
        FlowKey key;
        tcp_pcb *pcb = nullptr;
        int fd = -1;
        std::deque<pbuf *> up; // from the device's side, not yet written to the channel
        std::size_t upOffset = 0;
        FlowCredit credit{kFlowHold}; // how far lwIP's window reopens for what `up` holds
        QByteArray down;       // from the channel, not yet taken by lwIP
        bool peerFin = false;  // the device's side sent its end
        bool upShut = false;   // and the channel was told
        bool fdEof = false;    // the channel's side ended
        bool finSent = false;  // and the device's side was told
        // The channel's socket may have bytes: cleared when a read finds it empty, set again when
        // the poll reports it, so a segment acknowledged costs no read that finds nothing.
        bool fdReadable = true;
        bool gone = false;     // over; kept until the pump's next round so references stay good
        bool aborted = false;  // its connection was reset (a callback then tells lwIP so)
        PacketPlane *plane = nullptr;
    };

    static err_t initNetif(netif *n)
    {
        n->name[0] = 'v';
        n->name[1] = 't';
        // With offloads, lwIP's own link takes the large segments whole (it would cut them into
        // IP fragments): the system still announces, and gets, segments of the device's MTU.
        const u16_t mtu = static_cast<PacketPlane *>(n->state)->m_head ? u16_t(0xffff) : u16_t(kMtu);
        n->mtu = mtu;
#if LWIP_ND6_ALLOW_RA_UPDATES
        n->mtu6 = mtu;
#endif
        n->output = &PacketPlane::output4;
        n->output_ip6 = &PacketPlane::output6;
        n->flags = 0;
        return ERR_OK;
    }

    static err_t output4(netif *n, pbuf *p, const ip4_addr_t *) { return static_cast<PacketPlane *>(n->state)->output(p); }
    static err_t output6(netif *n, pbuf *p, const ip6_addr_t *) { return static_cast<PacketPlane *>(n->state)->output(p); }

    // Under the core lock, on whichever thread lwIP sends from, which writes the packet to the
    // device itself: the lock keeps the packets in the stack's order, and one buffer does for all.
    // Writing runs the system's side of the connection at once: on the packet thread, an
    // acknowledgement written there has the system's next segment waiting for the device's next
    // read, and a segment written there its acknowledgement, so a flow's round trip through the
    // helper costs no wake-up of another thread.
    err_t output(pbuf *p)
    {
        quint8 *frame = m_outBuffer;
        const u16_t size = pbuf_copy_partial(p, frame + m_head, p->tot_len, 0);
        quint16 port = 0;
        if (!m_nat.fromStack(frame + m_head, size, &port))
            return ERR_OK;
        const std::size_t length = std::size_t(m_head) + size;
        if (m_head)
            putOffloadHeader(frame, length, m_segmentSize[port]);
        if (::write(m_tun, frame, length) < 0)
            ++m_dropped;
        else
            m_deviceWritten.store(true, std::memory_order_relaxed);
        return ERR_OK;
    }

    static err_t onAccept(void *arg, tcp_pcb *pcb, err_t err)
    {
        auto *self = static_cast<PacketPlane *>(arg);
        if (err != ERR_OK || !pcb || !self)
            return ERR_VAL;
        const quint16 port = pcb->remote_port;
        const auto key = self->m_nat.flowOf(port);
        if (!key || self->m_flows.count(port) || self->m_stopping) {
            tcp_abort(pcb);
            return ERR_ABRT;
        }
        auto flow = std::make_unique<Flow>();
        flow->port = port;
        flow->key = *key;
        flow->pcb = pcb;
        flow->plane = self;
        tcp_arg(pcb, flow.get());
        tcp_recv(pcb, &PacketPlane::onRecv);
        tcp_sent(pcb, &PacketPlane::onSent);
        tcp_err(pcb, &PacketPlane::onError);
        tcp_nagle_disable(pcb);
        if (self->m_head) {
            // The segment size the system announced (lwIP took it; bounded here by the device's
            // MTU, as lwIP's own link no longer bounds it) is what the system gets; the stack
            // itself builds segments of many of those, which go to the device whole and are cut
            // by the system where they must be cut at all.
            const quint16 announced = std::min<quint16>(pcb->mss, quint16(kMtu - (key->v6 ? 60 : 40)));
            self->m_segmentSize[port] = announced;
            if (announced > 0)
                pcb->mss = u16_t(kLargeSegment / announced * announced);
        }
        // lwIP's own send buffer (64 KiB) is all a flow has in flight towards the device: a few
        // times that keeps a fast download going while acknowledgements come back. Its queue of
        // segments still bounds what is taken (see sendRoom).
        pcb->snd_buf = kSendBuffer;
        self->m_flows[port] = std::move(flow);
        ++self->m_open;
        ++self->m_total;
        self->m_hooks.accepted(port);
        return ERR_OK;
    }

    static err_t onRecv(void *arg, tcp_pcb *, pbuf *p, err_t)
    {
        auto *flow = static_cast<Flow *>(arg);
        if (!flow || flow->gone) {
            if (p)
                pbuf_free(p);
            return ERR_OK;
        }
        PacketPlane *self = flow->plane;
        if (!p) {
            flow->peerFin = true;
        } else {
            flow->credit.received(p->tot_len);
            flow->up.push_back(p);
        }
        self->drainUp(*flow);
        if (!flow->gone && !flow->up.empty())
            self->wakeFromElsewhere();
        self->finishIfDone(*flow);
        // A connection reset inside lwIP's callback must be reported as such, or lwIP uses it on.
        return flow->aborted ? ERR_ABRT : ERR_OK;
    }

    static err_t onSent(void *arg, tcp_pcb *, u16_t)
    {
        auto *flow = static_cast<Flow *>(arg);
        if (flow && !flow->gone) {
            PacketPlane *self = flow->plane;
            self->pumpDown(*flow);
            self->finishIfDone(*flow);
            self->wakeFromElsewhere();
        }
        return flow && flow->aborted ? ERR_ABRT : ERR_OK;
    }

    static void onError(void *arg, err_t)
    {
        auto *flow = static_cast<Flow *>(arg);
        if (!flow || flow->gone)
            return;
        flow->pcb = nullptr; // lwIP has freed it
        qCDebug(lcPackets, "flow on port %u ended by its peer", unsigned(flow->port));
        flow->plane->forget(*flow);
    }

    // The bytes the device's side sent, to the channel as far as it takes them, straight from
    // lwIP's buffers; then the window reopens as far as the flow's bound allows.
    void drainUp(Flow &flow)
    {
        while (!flow.gone && flow.fd >= 0 && !flow.up.empty()) {
            iovec parts[kUpParts];
            int count = 0;
            std::size_t skip = flow.upOffset;
            std::size_t total = 0;
            for (pbuf *p : flow.up) {
                for (pbuf *q = p; q && count < kUpParts; q = q->next) {
                    if (skip >= q->len) {
                        skip -= q->len;
                        continue;
                    }
                    parts[count++] = {static_cast<quint8 *>(q->payload) + skip, std::size_t(q->len) - skip};
                    total += std::size_t(q->len) - skip;
                    skip = 0;
                }
                if (count == kUpParts)
                    break;
            }
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = std::size_t(count);
            const ssize_t n = ::sendmsg(flow.fd, &message, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                    break;
                abort(flow);
                return;
            }
            m_bytesOut += n;
            flow.credit.written(std::size_t(n));
            for (std::size_t left = std::size_t(n); left > 0 && !flow.up.empty();) {
                pbuf *p = flow.up.front();
                const std::size_t rest = p->tot_len - flow.upOffset;
                if (left < rest) {
                    flow.upOffset += left;
                    break;
                }
                left -= rest;
                pbuf_free(p);
                flow.up.pop_front();
                flow.upOffset = 0;
            }
            if (std::size_t(n) < total)
                break; // the socket is full
        }
        if (!flow.gone && flow.fd >= 0 && flow.up.empty() && flow.peerFin && !flow.upShut) {
            ::shutdown(flow.fd, SHUT_WR);
            flow.upShut = true;
        }
        if (!flow.gone && flow.pcb)
            for (std::size_t open = flow.credit.take(); open > 0;) {
                const u16_t step = u16_t(std::min<std::size_t>(open, 0xffff));
                tcp_recved(flow.pcb, step);
                open -= step;
            }
    }

    // The bytes of the channel, to lwIP as far as its send buffer takes them.
    void pumpDown(Flow &flow)
    {
        if (flow.gone || flow.fd < 0 || !flow.pcb)
            return;
        bool wrote = false;
        while (!flow.down.isEmpty()) {
            const u16_t room = u16_t(std::min<qsizetype>(qsizetype(sendRoom(flow.pcb)), flow.down.size()));
            if (room == 0 || tcp_write(flow.pcb, flow.down.constData(), room, TCP_WRITE_FLAG_COPY) != ERR_OK)
                break;
            flow.down.remove(0, room);
            wrote = true;
        }
        while (flow.down.isEmpty() && !flow.fdEof && flow.fdReadable) {
            const std::size_t room = sendRoom(flow.pcb);
            if (room == 0)
                break;
            const ssize_t n = ::recv(flow.fd, m_downBuffer, room, MSG_DONTWAIT);
            if (n > 0) {
                m_bytesIn += n;
                if (tcp_write(flow.pcb, m_downBuffer, u16_t(n), TCP_WRITE_FLAG_COPY) != ERR_OK)
                    flow.down = QByteArray(reinterpret_cast<const char *>(m_downBuffer), qsizetype(n));
                wrote = true;
                // Less than asked for is all the socket had: the poll tells when more comes, and
                // asking again now would only hear that it would block.
                if (std::size_t(n) < room)
                    flow.fdReadable = false;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                flow.fdReadable = false;
                break;
            }
            flow.fdEof = true;
        }
        if (flow.fdEof && flow.down.isEmpty() && !flow.finSent) {
            if (tcp_shutdown(flow.pcb, 0, 1) == ERR_OK)
                flow.finSent = true;
            wrote = true;
        }
        if (wrote)
            tcp_output(flow.pcb);
    }

    // What lwIP takes in one write now: its send buffer, the segments its queue has room for, and
    // what one write's 16-bit length holds.
    static std::size_t sendRoom(tcp_pcb *pcb)
    {
        const int segments = int(TCP_SND_QUEUELEN) - 8 - int(tcp_sndqueuelen(pcb));
        if (segments <= 0)
            return 0;
        return std::min<std::size_t>({std::size_t(pcb->snd_buf), std::size_t(segments) * tcp_mss(pcb), std::size_t(0xffff)});
    }

    // Both ends said they are done: the connection closes in order.
    void finishIfDone(Flow &flow)
    {
        if (flow.gone || !flow.finSent || !flow.upShut || !flow.pcb)
            return;
        tcp_pcb *pcb = flow.pcb;
        detach(pcb);
        flow.pcb = nullptr;
        if (tcp_close(pcb) != ERR_OK) {
            tcp_abort(pcb);
            flow.aborted = true;
        }
        forget(flow);
    }

    void abort(Flow &flow)
    {
        if (flow.gone)
            return;
        qCDebug(lcPackets, "flow on port %u aborted", unsigned(flow.port));
        if (tcp_pcb *pcb = std::exchange(flow.pcb, nullptr)) {
            detach(pcb);
            tcp_abort(pcb);
            flow.aborted = true;
        }
        forget(flow);
    }

    static void detach(tcp_pcb *pcb)
    {
        tcp_arg(pcb, nullptr);
        tcp_recv(pcb, nullptr);
        tcp_sent(pcb, nullptr);
        tcp_err(pcb, nullptr);
    }

    // The flow is over: its channel closes and its port may be given again.
    void forget(Flow &flow)
    {
        if (flow.gone)
            return;
        flow.gone = true;
        if (flow.fd >= 0)
            ::close(flow.fd);
        flow.fd = -1;
        for (pbuf *p : flow.up)
            pbuf_free(p);
        flow.up.clear();
        m_nat.release(flow.port);
        --m_open;
        auto found = m_flows.find(flow.port);
        m_dead.push_back(std::move(found->second));
        m_flows.erase(found);
    }

    void wake()
    {
        const quint64 one = 1;
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    }

    // What a flow waits for changed under a thread other than the packet thread: the packet
    // thread polls anew. On the packet thread itself the change is seen as it builds its next
    // poll; waking itself would only cost it another round for every segment in and out.
    void wakeFromElsewhere()
    {
        if (std::this_thread::get_id() != m_packetThread.load(std::memory_order_relaxed))
            wake();
    }

    void run()
    {
        m_packetThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
        std::vector<pollfd> fds;
        std::vector<quint16> ports;
        while (!m_stopping) {
            fds.assign({pollfd{m_tun, POLLIN, 0}, pollfd{m_wake, POLLIN, 0}});
            ports.clear();
            {
                CoreLock lock;
                m_dead.clear();
                for (const auto &[port, flow] : m_flows) {
                    if (flow->fd < 0)
                        continue;
                    short events = 0;
                    if (!flow->fdEof && flow->down.isEmpty() && flow->pcb && sendRoom(flow->pcb) > 0)
                        events |= POLLIN;
                    if (!flow->up.empty())
                        events |= POLLOUT;
                    if (!events)
                        continue;
                    fds.push_back({flow->fd, events, 0});
                    ports.push_back(port);
                }
            }
            if (::poll(fds.data(), nfds_t(fds.size()), -1) < 0 && errno != EINTR)
                break;
            if (fds[1].revents) {
                quint64 count;
                [[maybe_unused]] const auto got = ::read(m_wake, &count, sizeof count);
            }
            if (fds[0].revents & POLLIN)
                readDevice();
            {
                CoreLock lock;
                for (std::size_t i = 2; i < fds.size(); ++i) {
                    if (!fds[i].revents)
                        continue;
                    auto found = m_flows.find(ports[i - 2]);
                    if (found == m_flows.end() || found->second->fd != fds[i].fd)
                        continue;
                    Flow &flow = *found->second;
                    if (fds[i].revents & (POLLOUT | POLLERR | POLLHUP))
                        drainUp(flow);
                    if (fds[i].revents & (POLLIN | POLLERR | POLLHUP)) {
                        flow.fdReadable = true;
                        pumpDown(flow);
                    }
                    finishIfDone(flow);
                }
            }
            // What was written to the device had the system answer at once (an acknowledgement,
            // its next segment): read now, it waits already, without a poll to say so first.
            if (m_deviceWritten.exchange(false, std::memory_order_relaxed))
                readDevice();
        }
    }

    void readDevice()
    {
        CoreLock lock;
        for (int batch = 0; batch < 64; ++batch) {
            const ssize_t got = ::read(m_tun, m_inBuffer, sizeof m_inBuffer);
            if (got <= 0)
                return;
            quint8 *packet = m_inBuffer;
            std::size_t n = std::size_t(got);
            if (m_head) {
                // Its checksum finished where the system left it; a large segment goes to lwIP
                // whole, which takes it as the one segment it is.
                const auto offloaded = takeOffloaded(m_inBuffer, n);
                if (!offloaded) {
                    ++m_dropped;
                    continue;
                }
                packet = m_inBuffer + m_head;
                n = offloaded->size;
            }
            const auto info = readPacket(packet, n);
            if (!info) {
                ++m_dropped;
                continue;
            }
            if (info->protocol == 17) {
                quint32 destination = 0;
                std::memcpy(&destination, info->flow.destination.address.data(), 4);
                if (!info->v6 && ntohl(destination) == m_dns4 && info->flow.destination.port == 53 && !m_stopping) {
                    // A flood is cut down here, before it reaches the main thread and the route.
                    if (m_dnsRate.admit(QByteArray(reinterpret_cast<const char *>(info->flow.source.address.data()), 4)))
                        m_hooks.dns(std::make_shared<PacketInfo>(*info), udpPayload(packet, *info));
                    else
                        ++m_dnsLimited;
                } else {
                    ++m_dropped;
                }
                continue;
            }
            if (info->protocol != 6 || info->totalLength > 0xffff || !m_nat.toStack(packet, n)) {
                ++m_dropped;
                continue;
            }
            pbuf *p = packetBuffer(packet, info->totalLength);
            if (!p) {
                ++m_dropped;
                continue;
            }
            ip_input(p, &m_netif);
        }
    }

    // The packet in lwIP's buffers: a large one in pieces chained, the headers in the first.
    static pbuf *packetBuffer(const quint8 *data, std::size_t size)
    {
        pbuf *first = nullptr;
        for (std::size_t at = 0; at < size;) {
            const std::size_t piece = std::min(kPiece, size - at);
            pbuf *p = pbuf_alloc(PBUF_RAW, u16_t(piece), PBUF_RAM);
            if (!p) {
                if (first)
                    pbuf_free(first);
                return nullptr;
            }
            pbuf_take(p, data + at, u16_t(piece));
            if (first)
                pbuf_cat(first, p);
            else
                first = p;
            at += piece;
        }
        return first;
    }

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

LwipPacketTunnel::LwipPacketTunnel(std::unique_ptr<TunDevice> device, TunnelAddresses addresses, QObject *parent)
    : QObject(parent), m_device(std::move(device)), m_addresses(std::move(addresses))
{
    // Served labels get addresses after the tunnel's own and its DNS server's.
    m_nextLabelAddress = ipv4Of(m_addresses.ipv4Network) + 0x100 + 1;
    QPointer<LwipPacketTunnel> self(this);
    PacketPlane::Hooks hooks;
    hooks.accepted = [self](quint16 port) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, port] {
                if (self)
                    self->flowAccepted(port);
            },
            Qt::QueuedConnection);
    };
    hooks.dns = [self](std::shared_ptr<PacketInfo> info, QByteArray query) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, info, query] {
                if (self)
                    self->dnsQuery(info, query);
            },
            Qt::QueuedConnection);
    };
    m_plane = std::make_shared<PacketPlane>(m_device->fd(), m_device->offloads(), m_addresses, std::move(hooks));
    // Chains are lost without a word from their sessions' side: the stack looks every second.
    m_watch.setInterval(1000);
    connect(&m_watch, &QTimer::timeout, this, &LwipPacketTunnel::checkSessions);
    m_watch.start();
}

LwipPacketTunnel::~LwipPacketTunnel()
{
    close();
}

namespace {
// A TCP connection to the resolver the route's server asks itself, made by that server.
QCoro::Task<int> openResolver(TunnelSessionRef route)
{
    const QString resolver = co_await route->resolver();
    co_return co_await route->openTcp(resolver, 53);
}
} // namespace

void LwipPacketTunnel::setRoute(TunnelSessionRef session, bool)
{
    // Which destinations come in is the routes' business; every flow that does is carried.
    m_route = std::move(session);
    m_dns = std::make_unique<DnsRelay>([route = m_route] { return openResolver(route); });
    m_lastError.reset();
    changed();
}

void LwipPacketTunnel::dropRoute()
{
    m_route.reset();
    m_dns.reset();
    changed();
}

void LwipPacketTunnel::serve(const QString &label, TunnelSessionRef session, const QList<TunnelForward> &forwards)
{
    // Each label has an address of its own: only its own forwards can take a port twice.
    for (qsizetype i = 0; i < forwards.size(); ++i)
        for (qsizetype j = i + 1; j < forwards.size(); ++j)
            if (forwards[i].listenPort == forwards[j].listenPort)
                throw UserError(QStringLiteral("Port %1 is served twice under %2.").arg(forwards[i].listenPort).arg(label));
    Served entry{std::move(session), forwards, 0};
    if (const auto known = labelAddress(label))
        entry.address = *known;
    else
        entry.address = m_nextLabelAddress++;
    m_served.insert(label, std::move(entry));
    changed();
}

void LwipPacketTunnel::unserve(const QString &label)
{
    // The label keeps its address for the life of the stack, so names stay where they pointed.
    if (auto found = m_served.find(label); found != m_served.end()) {
        found->session.reset();
        found->forwards.clear();
        changed();
    }
}

std::optional<quint32> LwipPacketTunnel::labelAddress(const QString &label) const
{
    const auto found = m_served.constFind(label);
    if (found == m_served.cend())
        return std::nullopt;
    return found->address;
}

TunnelStatus LwipPacketTunnel::status() const
{
    TunnelStatus s;
    s.running = m_running;
    s.openConnections = m_plane ? m_plane->open() : 0;
    s.totalConnections = m_plane ? m_plane->total() : 0;
    s.bytesOut = m_plane ? m_plane->bytesOut() : 0;
    s.bytesIn = m_plane ? m_plane->bytesIn() : 0;
    s.droppedDatagrams = m_plane ? m_plane->dropped() : 0;
    s.lastError = m_lastError;
    s.routed = bool(m_route);
    for (auto it = m_served.cbegin(); it != m_served.cend(); ++it)
        if (it->session)
            s.served.append(it.key());
    s.changeNumber = m_change;
    return s;
}

QCoro::Task<TunnelStatus> LwipPacketTunnel::nextStatus(quint64 after)
{
    if (m_change != after || !m_running)
        co_return status();
    Promise<TunnelStatus> next;
    m_waiters.push_back(next);
    co_return co_await next;
}

void LwipPacketTunnel::changed()
{
    ++m_change;
    const TunnelStatus now = status();
    for (const auto &waiter : std::exchange(m_waiters, {}))
        waiter.fulfil(now);
}

void LwipPacketTunnel::close()
{
    if (!m_running)
        return;
    m_running = false;
    m_watch.stop();
    if (m_plane) {
        m_plane->stop();
        qCInfo(lcPackets, "closed after %lld connections; %lld packets dropped, %lld DNS queries past their rate",
               qlonglong(m_plane->total()), qlonglong(m_plane->dropped()), qlonglong(m_plane->dnsLimited()));
    }
    m_route.reset();
    m_dns.reset();
    m_served.clear();
    m_device->close();
    changed();
}

void LwipPacketTunnel::checkSessions()
{
    bool lost = false;
    if (m_route && !m_route->isOpen()) {
        m_route.reset();
        m_dns.reset();
        lost = true;
    }
    for (auto &served : m_served) {
        if (served.session && !served.session->isOpen()) {
            served.session.reset();
            lost = true;
        }
    }
    if (lost)
        changed();
}

void LwipPacketTunnel::flowAccepted(quint16 port)
{
    if (!m_running)
        return;
    const auto key = m_plane->flowKey(port);
    if (!key)
        return;
    TunnelSessionRef session;
    QString host;
    quint16 targetPort = 0;
    quint32 destination4 = 0;
    if (!key->v6)
        destination4 = quint32(key->destination.address[0]) << 24 | quint32(key->destination.address[1]) << 16 |
                       quint32(key->destination.address[2]) << 8 | key->destination.address[3];
    for (auto it = m_served.cbegin(); it != m_served.cend() && !session && destination4; ++it) {
        if (it->address != destination4)
            continue;
        for (const auto &forward : it->forwards) {
            if (forward.listenPort == key->destination.port && it->session) {
                session = it->session;
                host = forward.targetHost;
                targetPort = forward.targetPort;
            }
        }
        if (!session) {
            // A label's address carries only its forwards.
            m_plane->refuse(port);
            return;
        }
    }
    if (!session && m_route) {
        session = m_route;
        host = addressText(*key, key->destination);
        targetPort = key->destination.port;
    }
    if (!session) {
        m_plane->refuse(port);
        return;
    }
    startTask("tunnel flow", [this, port, session, host, targetPort](TaskHandle) { return openFlow(port, session, host, targetPort); });
}

QCoro::Task<void> LwipPacketTunnel::openFlow(quint16 port, TunnelSessionRef session, QString host, quint16 targetPort)
{
    // The plane outlives this tunnel's close for as long as the channel takes to open.
    const std::shared_ptr<PacketPlane> plane = m_plane;
    int fd = -1;
    try {
        fd = co_await session->openTcp(host, targetPort);
    } catch (const std::exception &e) {
        qCInfo(lcPackets, "a flow to %s port %u was refused: %s", qPrintable(host), unsigned(targetPort), e.what());
        plane->refuse(port);
        co_return;
    }
    plane->attach(port, fd);
}

void LwipPacketTunnel::dnsQuery(std::shared_ptr<PacketInfo> info, QByteArray query)
{
    if (!m_running)
        return;
    const auto question = readDnsQuery(query);
    if (!question)
        return;
    const QByteArray suffix = m_addresses.nameSuffix.toLower().toUtf8();
    QByteArray reply;
    if (question->name == suffix || question->name.endsWith('.' + suffix)) {
        const QString label = QString::fromUtf8(question->name.left(question->name.size() - suffix.size() - 1));
        const auto address = labelAddress(label);
        reply = dnsReply(query, *question, bool(address), address);
    } else if (m_dns) {
        // Asked of the route's resolver; the answer goes back on the plane it came from.
        m_dns->ask(query, *question, [plane = m_plane, info, question = *question](const QByteArray &answer) {
            plane->writeToDevice(udpReply(*info, fitDnsReply(answer, question)));
        });
        return;
    } else {
        reply = dnsFailure(query, *question);
    }
    m_plane->writeToDevice(udpReply(*info, fitDnsReply(reply, *question)));
}


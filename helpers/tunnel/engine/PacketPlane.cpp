#include "helpers/tunnel/engine/PacketPlane.h"

#include "core/Errors.h"
#include "helpers/tunnel/engine/DnsReplies.h"
#include "helpers/tunnel/engine/PacketOffload.h"

#include <QHostAddress>
#include <QLoggingCategory>

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcPackets)

namespace {
// The stack's own addresses behind the translation, and its one listening port.
constexpr std::array<quint8, 4> kStack4 = {198, 19, 255, 254};
constexpr quint16 kListenPort = 1;
constexpr int kMtu = 1400;
// With the device's offloads on, the stack's segments towards the device are up to this large (a
// whole number of the system's own segments); lwIP's 16-bit lengths and allocations hold them.
constexpr std::size_t kLargeSegment = 60000;
// The socket to a flow's channel gets room for about as much again as the flow holds (the system
// may give it less).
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

quint32 ipv4Of(const QString &text)
{
    return QHostAddress(text).toIPv4Address();
}
} // namespace

PacketPlane::PacketPlane(int tunFd, bool offloads, const TunnelAddresses &addresses, Hooks hooks)
    : m_tun(tunFd),
      m_head(offloads ? TunDevice::kOffloadHeaderSize : 0),
      m_dns4(ipv4Of(addresses.dnsServer)),
      m_nat(kStack4, stack6Of(addresses), kListenPort),
      m_hooks(std::move(hooks))
{
    if (m_head)
        m_segmentSize.resize(65536);
    m_wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wake < 0)
        throw UserError(QStringLiteral("The tunnel could not start its packet thread."));
    LwipStack::start();
    LwipStack::Lock lock;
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

void PacketPlane::stop()
{
    if (m_stopping.exchange(true))
        return;
    wake();
    if (m_thread.joinable())
        m_thread.join();
    LwipStack::Lock lock;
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
std::optional<FlowKey> PacketPlane::flowKey(quint16 port)
{
    LwipStack::Lock lock;
    if (!m_flows.count(port))
        return std::nullopt;
    return m_flows[port]->key;
}

// The flow's channel is there: `fd` carries its bytes (and is closed when the flow has gone).
void PacketPlane::attach(quint16 port, int fd)
{
    {
        LwipStack::Lock lock;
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
void PacketPlane::refuse(quint16 port)
{
    LwipStack::Lock lock;
    auto found = m_flows.find(port);
    if (found != m_flows.end())
        abort(*found->second);
}

void PacketPlane::writeToDevice(const QByteArray &packet)
{
    if (m_stopping)
        return;
    // A packet of its own goes as it is, behind a header that says so.
    quint8 head[TunDevice::kOffloadHeaderSize] = {};
    const iovec parts[] = {{head, std::size_t(m_head)}, {const_cast<char *>(packet.constData()), std::size_t(packet.size())}};
    if (::writev(m_tun, parts, 2) < 0)
        ++m_dropped;
}

err_t PacketPlane::initNetif(netif *n)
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
    // Every packet from the device is this computer's own kernel's, which checked or made its
    // checksums: lwIP checks none (it still checks every length). With offloads, the system
    // finishes the stack's TCP checksums too (putOffloadHeader), and lwIP leaves them.
    u16_t checksums = NETIF_CHECKSUM_GEN_IP | NETIF_CHECKSUM_GEN_ICMP6;
    if (!static_cast<PacketPlane *>(n->state)->m_head)
        checksums |= NETIF_CHECKSUM_GEN_TCP;
    NETIF_SET_CHECKSUM_CTRL(n, checksums);
    return ERR_OK;
}

// Under the core lock, on whichever thread lwIP sends from, which writes the packet to the
// device itself: the lock keeps the packets in the stack's order, and one buffer does for all.
// Writing runs the system's side of the connection at once: on the packet thread, an
// acknowledgement written there has the system's next segment waiting for the device's next
// read, and a segment written there its acknowledgement, so a flow's round trip through the
// helper costs no wake-up of another thread.
// Only the headers are copied (to be given the flow's addresses: lwIP keeps its own for a
// segment it may send again); the data goes to the device from lwIP's buffers as they are.
err_t PacketPlane::output(pbuf *p)
{
    quint8 *frame = m_outBuffer;
    const std::size_t headers = std::min<std::size_t>(p->tot_len, kLargestHeaders);
    if (pbuf_copy_partial(p, frame + m_head, u16_t(headers), 0) != headers)
        return ERR_OK;
    // FlowNat and the offload header read and write the headers alone; the length they are told
    // is the whole packet's, whose data stays in `p`.
    quint16 port = 0;
    if (!m_nat.fromStack(frame + m_head, p->tot_len, &port))
        return ERR_OK;
    if (m_head)
        putOffloadHeader(frame, std::size_t(m_head) + p->tot_len, m_segmentSize[port]);
    iovec parts[kOutParts];
    int count = 0;
    parts[count++] = {frame, std::size_t(m_head) + headers};
    std::size_t skip = headers;
    for (const pbuf *q = p; q && count < kOutParts; q = q->next) {
        if (skip >= q->len) {
            skip -= q->len;
            continue;
        }
        parts[count++] = {static_cast<quint8 *>(q->payload) + skip, std::size_t(q->len) - skip};
        skip = 0;
    }
    std::size_t gathered = 0;
    for (int i = 0; i < count; ++i)
        gathered += parts[i].iov_len;
    if (gathered != std::size_t(m_head) + p->tot_len) {
        // More pieces than one write takes: the rest of the packet is copied behind its headers.
        pbuf_copy_partial(p, frame + m_head + headers, u16_t(p->tot_len - headers), u16_t(headers));
        parts[0].iov_len = std::size_t(m_head) + p->tot_len;
        count = 1;
    }
    if (::writev(m_tun, parts, count) < 0)
        ++m_dropped;
    else
        m_deviceWritten.store(true, std::memory_order_relaxed);
    return ERR_OK;
}

err_t PacketPlane::onAccept(void *arg, tcp_pcb *pcb, err_t err)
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
    self->m_flows[port] = std::move(flow);
    ++self->m_open;
    ++self->m_total;
    self->m_hooks.accepted(port);
    return ERR_OK;
}

err_t PacketPlane::onRecv(void *arg, tcp_pcb *, pbuf *p, err_t)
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

err_t PacketPlane::onSent(void *arg, tcp_pcb *, u16_t)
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

void PacketPlane::onError(void *arg, err_t)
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
void PacketPlane::drainUp(Flow &flow)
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
void PacketPlane::pumpDown(Flow &flow)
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
std::size_t PacketPlane::sendRoom(tcp_pcb *pcb)
{
    const int segments = int(TCP_SND_QUEUELEN) - 8 - int(tcp_sndqueuelen(pcb));
    if (segments <= 0)
        return 0;
    return std::min<std::size_t>({std::size_t(pcb->snd_buf), std::size_t(segments) * tcp_mss(pcb), std::size_t(0xffff)});
}

// Both ends said they are done: the connection closes in order.
void PacketPlane::finishIfDone(Flow &flow)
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

void PacketPlane::abort(Flow &flow)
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

void PacketPlane::detach(tcp_pcb *pcb)
{
    tcp_arg(pcb, nullptr);
    tcp_recv(pcb, nullptr);
    tcp_sent(pcb, nullptr);
    tcp_err(pcb, nullptr);
}

// The flow is over: its channel closes and its port may be given again.
void PacketPlane::forget(Flow &flow)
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

void PacketPlane::wake()
{
    const quint64 one = 1;
    [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
}

// What a flow waits for changed under a thread other than the packet thread: the packet
// thread polls anew. On the packet thread itself the change is seen as it builds its next
// poll; waking itself would only cost it another round for every segment in and out.
void PacketPlane::wakeFromElsewhere()
{
    if (std::this_thread::get_id() != m_packetThread.load(std::memory_order_relaxed))
        wake();
}

void PacketPlane::run()
{
    m_packetThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
    std::vector<pollfd> fds;
    std::vector<quint16> ports;
    while (!m_stopping) {
        fds.assign({pollfd{m_tun, POLLIN, 0}, pollfd{m_wake, POLLIN, 0}});
        ports.clear();
        {
            LwipStack::Lock lock;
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
            LwipStack::Lock lock;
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

void PacketPlane::readDevice()
{
    LwipStack::Lock lock;
    for (int batch = 0; batch < 64; ++batch) {
        const ssize_t got = ::read(m_tun, m_inBuffer, sizeof m_inBuffer);
        if (got <= 0)
            return;
        quint8 *packet = m_inBuffer;
        std::size_t n = std::size_t(got);
        if (m_head) {
            // A checksum the system left unfinished stays so (lwIP checks none of the
            // system's); a large segment goes to lwIP whole, which takes it as the one segment
            // it is.
            const auto offloaded = takeOffloaded(m_inBuffer, n, false);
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
        pbuf *p = LwipStack::packetBuffer(packet, info->totalLength);
        if (!p) {
            ++m_dropped;
            continue;
        }
        ip_input(p, &m_netif);
    }
}

#include "helpers/tunnel/engine/LwipPacketTunnel.h"

#include "core/Errors.h"
#include "core/TaskHandle.h"
#include "helpers/tunnel/engine/DnsRelay.h"
#include "helpers/tunnel/engine/DnsReplies.h"
#include "helpers/tunnel/engine/FlowNat.h"
#include "helpers/tunnel/engine/PacketPlane.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QPointer>

#include <cstring>

Q_LOGGING_CATEGORY(lcPackets, "vantle.tunnel.packets")

namespace {
QString addressText(const FlowKey &key, const FlowEnd &end)
{
    if (key.v6) {
        Q_IPV6ADDR raw;
        std::memcpy(raw.c, end.address.data(), 16);
        return QHostAddress(raw).toString();
    }
    return QHostAddress(quint32(end.address[0]) << 24 | quint32(end.address[1]) << 16 | quint32(end.address[2]) << 8
                        | end.address[3])
        .toString();
}
} // namespace

LwipPacketTunnel::LwipPacketTunnel(std::unique_ptr<TunDevice> device, TunnelAddresses addresses, QObject *parent)
    : QObject(parent), m_device(std::move(device)), m_addresses(std::move(addresses))
{
    // Served labels get addresses after the tunnel's own and its DNS server's.
    m_nextLabelAddress = QHostAddress(m_addresses.ipv4Network).toIPv4Address() + 0x100 + 1;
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
    co_return co_await std::move(next);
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
        destination4 = quint32(key->destination.address[0]) << 24 | quint32(key->destination.address[1]) << 16
            | quint32(key->destination.address[2]) << 8 | key->destination.address[3];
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
    startTask("tunnel flow",
              [this, port, session, host, targetPort](TaskHandle) { return openFlow(port, session, host, targetPort); });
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

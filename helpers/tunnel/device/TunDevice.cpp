#include "helpers/tunnel/device/TunDevice.h"

#include "core/Errors.h"

#include <QHostAddress>

#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <netlink/netlink.h>
#include <netlink/route/addr.h>
#include <netlink/route/link.h>
#include <netlink/route/route.h>

#include <cstring>
#include <memory>

namespace {
struct Socket {
    nl_sock *sock = nl_socket_alloc();
    Socket()
    {
        if (!sock || nl_connect(sock, NETLINK_ROUTE) != 0)
            throw UserError(QStringLiteral("The tunnel cannot reach the system's network settings."));
    }
    ~Socket() { nl_socket_free(sock); }
};

template <typename T, void (*Free)(T *)>
struct Owned {
    T *p = nullptr;
    ~Owned()
    {
        if (p)
            Free(p);
    }
};
void freeAddr(nl_addr *a)
{
    nl_addr_put(a);
}
void freeLink(rtnl_link *l)
{
    rtnl_link_put(l);
}
void freeRtAddr(rtnl_addr *a)
{
    rtnl_addr_put(a);
}
void freeRoute(rtnl_route *r)
{
    rtnl_route_put(r);
}
void freeCache(nl_cache *c)
{
    nl_cache_free(c);
}

nl_addr *parse(const QString &text, int family)
{
    nl_addr *out = nullptr;
    if (nl_addr_parse(text.toLatin1().constData(), family, &out) != 0)
        throw UserError(QStringLiteral("“%1” is no address.").arg(text));
    return out;
}

void check(int result, const QString &what)
{
    if (result < 0)
        throw UserError(QStringLiteral("The tunnel could not %1: %2").arg(what, QString::fromUtf8(nl_geterror(result))));
}

// Adds a route, never replacing one: a route of the same destination that is there already (the
// computer's own network, another VPN's, or one of ours from an earlier setup) stays as it is, and
// the answer is false. `replace` is only for a route this device set itself.
bool addRoute(nl_sock *sock, int family, const QString &destination, int prefix, int ifindex, nl_addr *gateway,
              bool replace = false)
{
    Owned<rtnl_route, freeRoute> route{rtnl_route_alloc()};
    Owned<nl_addr, freeAddr> dst{parse(QStringLiteral("%1/%2").arg(destination).arg(prefix), family)};
    rtnl_route_set_family(route.p, family);
    rtnl_route_set_dst(route.p, dst.p);
    rtnl_route_set_table(route.p, RT_TABLE_MAIN);
    rtnl_nexthop *hop = rtnl_route_nh_alloc();
    rtnl_route_nh_set_ifindex(hop, ifindex);
    if (gateway)
        rtnl_route_nh_set_gateway(hop, gateway);
    rtnl_route_add_nexthop(route.p, hop);
    const int result = rtnl_route_add(sock, route.p, NLM_F_CREATE | (replace ? NLM_F_REPLACE : NLM_F_EXCL));
    if (result == -NLE_EXIST)
        return false;
    check(result, QStringLiteral("add a route"));
    return true;
}

int familyOf(const QString &host)
{
    return host.contains(u':') ? AF_INET6 : AF_INET;
}

QString hostRoute(const QString &host)
{
    return host + (familyOf(host) == AF_INET6 ? QStringLiteral("/128") : QStringLiteral("/32"));
}

void deleteHostRoute(nl_sock *sock, const QString &host)
{
    Owned<rtnl_route, freeRoute> route{rtnl_route_alloc()};
    Owned<nl_addr, freeAddr> dst{parse(hostRoute(host), familyOf(host))};
    rtnl_route_set_family(route.p, familyOf(host));
    rtnl_route_set_dst(route.p, dst.p);
    rtnl_route_set_table(route.p, RT_TABLE_MAIN);
    // Scope "universe" matches any; left unset, the library would guess "link" and match nothing.
    rtnl_route_set_scope(route.p, RT_SCOPE_UNIVERSE);
    check(rtnl_route_delete(sock, route.p, 0), QStringLiteral("remove a route"));
}

// The gateway and device of the main table's default route of `family` that is not ours.
bool defaultGateway(nl_sock *sock, int family, int ours, nl_addr **gateway, int *ifindex)
{
    Owned<nl_cache, freeCache> cache;
    if (rtnl_route_alloc_cache(sock, family, 0, &cache.p) != 0)
        return false;
    for (nl_object *o = nl_cache_get_first(cache.p); o; o = nl_cache_get_next(o)) {
        auto *route = reinterpret_cast<rtnl_route *>(o);
        if (rtnl_route_get_table(route) != RT_TABLE_MAIN || nl_addr_get_prefixlen(rtnl_route_get_dst(route)) != 0
            || rtnl_route_get_nnexthops(route) < 1)
            continue;
        rtnl_nexthop *hop = rtnl_route_nexthop_n(route, 0);
        if (rtnl_route_nh_get_ifindex(hop) == ours)
            continue;
        *ifindex = rtnl_route_nh_get_ifindex(hop);
        nl_addr *via = rtnl_route_nh_get_gateway(hop);
        *gateway = via ? nl_addr_clone(via) : nullptr;
        return true;
    }
    return false;
}

// A /0 into the device is set as two /1 halves, which win over the default route it leaves alone.
QList<LinkRoute> halves(const LinkRoute &route, bool six)
{
    if (route.prefixLength != 0)
        return {route};
    return six ? QList<LinkRoute>{{QStringLiteral("::"), 1}, {QStringLiteral("8000::"), 1}}
               : QList<LinkRoute>{{QStringLiteral("0.0.0.0"), 1}, {QStringLiteral("128.0.0.0"), 1}};
}
} // namespace

int prefixLengthOfMask(const QString &mask)
{
    QHostAddress address;
    if (!address.setAddress(mask) || address.protocol() != QAbstractSocket::IPv4Protocol || mask.count(u'.') != 3)
        return -1;
    const quint32 bits = address.toIPv4Address();
    const int length = std::popcount(bits);
    return (length == 0 ? bits == 0 : bits == (~quint32(0) << (32 - length))) ? length : -1;
}

TunDevice::TunDevice(const QString &name, bool offloads)
{
    const auto open = [&](bool withOffloads) {
        m_fd = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (m_fd < 0)
            throw UserError(
                QStringLiteral("The tunnel cannot open /dev/net/tun: %1").arg(QString::fromUtf8(std::strerror(errno))));
        ifreq request{};
        request.ifr_flags = IFF_TUN | IFF_NO_PI | (withOffloads ? IFF_VNET_HDR : 0);
        std::strncpy(request.ifr_name, name.toLatin1().constData(), IFNAMSIZ - 1);
        if (ioctl(m_fd, TUNSETIFF, &request) != 0) {
            const int error = errno;
            ::close(m_fd);
            m_fd = -1;
            return error;
        }
        if (withOffloads) {
            int headerSize = kOffloadHeaderSize;
            if (ioctl(m_fd, TUNSETVNETHDRSZ, &headerSize) != 0
                || ioctl(m_fd, TUNSETOFFLOAD, (unsigned long)(TUN_F_CSUM | TUN_F_TSO4 | TUN_F_TSO6)) != 0) {
                // A device not yet set up goes with its descriptor; the plain one is made instead.
                const int error = errno;
                ::close(m_fd);
                m_fd = -1;
                return error;
            }
        }
        m_name = QString::fromLatin1(request.ifr_name);
        m_offloads = withOffloads;
        return 0;
    };
    int error = open(offloads);
    if (error && offloads)
        error = open(false);
    if (error)
        throw UserError(QStringLiteral("The tunnel cannot make its device: %1").arg(QString::fromUtf8(std::strerror(error))));
}

TunDevice::~TunDevice()
{
    close();
}

void TunDevice::apply(const LinkSetup &setup)
{
    Socket sock;
    Owned<rtnl_link, freeLink> link;
    check(rtnl_link_get_kernel(sock.sock, 0, m_name.toLatin1().constData(), &link.p), QStringLiteral("find its device"));
    const int ifindex = rtnl_link_get_ifindex(link.p);

    Owned<rtnl_link, freeLink> change{rtnl_link_alloc()};
    rtnl_link_set_mtu(change.p, unsigned(setup.mtu));
    rtnl_link_set_flags(change.p, IFF_UP);
    check(rtnl_link_change(sock.sock, link.p, change.p, 0), QStringLiteral("bring its device up"));

    const auto addAddress = [&](const QString &text, int prefix, int family) {
        Owned<rtnl_addr, freeRtAddr> address{rtnl_addr_alloc()};
        Owned<nl_addr, freeAddr> local{parse(QStringLiteral("%1/%2").arg(text).arg(prefix), family)};
        rtnl_addr_set_ifindex(address.p, ifindex);
        rtnl_addr_set_local(address.p, local.p);
        const int result = rtnl_addr_add(sock.sock, address.p, NLM_F_REPLACE);
        if (result != -NLE_EXIST)
            check(result, QStringLiteral("set its address"));
    };
    addAddress(setup.ipv4Address, setup.ipv4PrefixLength, AF_INET);
    if (!setup.ipv6Address.isEmpty())
        addAddress(setup.ipv6Address, setup.ipv6PrefixLength, AF_INET6);

    // Routes into the device: one that is there already, ours or the computer's own, is left.
    for (const auto &route : setup.routes)
        for (const auto &half : halves(route, false))
            if (!addRoute(sock.sock, AF_INET, half.destination, half.prefixLength, ifindex, nullptr))
                qDebug("tunnel: a route to %s/%d is there already and stays", qUtf8Printable(half.destination),
                       half.prefixLength);
    if (setup.ipv6Everything)
        for (const auto &half : halves({QStringLiteral("::"), 0}, true))
            addRoute(sock.sock, AF_INET6, half.destination, half.prefixLength, ifindex, nullptr);

    const QStringList before = m_outside;
    for (const auto &host : before) {
        if (setup.keptOutside.contains(host))
            continue;
        try {
            deleteHostRoute(sock.sock, host);
        } catch (const UserError &e) {
            qWarning("tunnel: %s", e.what());
        }
    }
    m_outside.clear();
    for (const int family : {AF_INET, AF_INET6}) {
        QStringList hosts;
        for (const auto &host : setup.keptOutside)
            if (familyOf(host) == family)
                hosts.append(host);
        Owned<nl_addr, freeAddr> gateway;
        int gatewayIndex = 0;
        // Without a default route of its own the system reaches the servers as it did; nothing to keep.
        if (hosts.isEmpty() || !defaultGateway(sock.sock, family, ifindex, &gateway.p, &gatewayIndex))
            continue;
        for (const auto &host : hosts) {
            // Our own host route follows the gateway as it is now; someone else's stays theirs.
            const bool ours = before.contains(host);
            if (addRoute(sock.sock, family, host, family == AF_INET6 ? 128 : 32, gatewayIndex, gateway.p, ours) || ours)
                m_outside.append(host);
        }
    }
}

void TunDevice::close()
{
    if (m_fd < 0)
        return;
    if (!m_outside.isEmpty()) {
        // A host route left behind leads where it led before the tunnel: it does no harm.
        try {
            Socket sock;
            for (const auto &host : std::as_const(m_outside)) {
                try {
                    deleteHostRoute(sock.sock, host);
                } catch (const UserError &e) {
                    qWarning("tunnel: a host route was left: %s", e.what());
                }
            }
        } catch (const UserError &e) {
            qWarning("tunnel: host routes were left: %s", e.what());
        }
        m_outside.clear();
    }
    ::close(m_fd);
    m_fd = -1;
}

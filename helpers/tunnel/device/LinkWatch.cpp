#include "helpers/tunnel/device/LinkWatch.h"

#include "core/Errors.h"

#include <QSet>

#include <ifaddrs.h>
#include <netinet/in.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <bit>
#include <cerrno>

LinkWatch::LinkWatch()
{
    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
    sockaddr_nl at{};
    at.nl_family = AF_NETLINK;
    at.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0) {
        if (m_fd >= 0)
            ::close(m_fd);
        throw UserError(QStringLiteral("The tunnel could not follow the network's links."));
    }
}

LinkWatch::~LinkWatch()
{
    ::close(m_fd);
}

bool LinkWatch::takeEvents()
{
    bool relevant = false;
    alignas(nlmsghdr) char buffer[16384];
    while (true) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
        if (n < 0) {
            // Lost messages (a full socket buffer) still mean something changed.
            if (errno == ENOBUFS)
                relevant = true;
            else if (errno != EINTR)
                return relevant;
            continue;
        }
        if (n == 0)
            return relevant;
        int left = int(n);
        for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, left); header = NLMSG_NEXT(header, left)) {
            switch (header->nlmsg_type) {
            case RTM_NEWLINK:
            case RTM_DELLINK:
            case RTM_NEWADDR:
            case RTM_DELADDR:
                relevant = true;
                break;
            default:
                break;
            }
        }
    }
}

NetworkPath currentNetworkPath(const QString &ownDevice)
{
    NetworkPath path;
    ifaddrs *all = nullptr;
    if (getifaddrs(&all) != 0)
        return path;
    QSet<QString> names;
    for (const ifaddrs *a = all; a; a = a->ifa_next) {
        if (!a->ifa_addr || (a->ifa_addr->sa_family != AF_INET && a->ifa_addr->sa_family != AF_INET6))
            continue;
        if ((a->ifa_flags & IFF_LOOPBACK) || !(a->ifa_flags & IFF_UP) || !(a->ifa_flags & IFF_RUNNING))
            continue;
        // Every link that is up has a link-local IPv6 address; it leads nowhere beyond the link.
        if (a->ifa_addr->sa_family == AF_INET6
            && IN6_IS_ADDR_LINKLOCAL(&reinterpret_cast<const sockaddr_in6 *>(a->ifa_addr)->sin6_addr))
            continue;
        const QString name = QString::fromLocal8Bit(a->ifa_name);
        if (name != ownDevice)
            names.insert(name);
    }
    freeifaddrs(all);
    path.interfaces = QStringList(names.begin(), names.end());
    path.interfaces.sort();
    path.satisfied = !path.interfaces.isEmpty();
    return path;
}

QList<IPv4Network> currentLocalNetworks(const QString &ownDevice)
{
    QList<IPv4Network> networks;
    ifaddrs *all = nullptr;
    if (getifaddrs(&all) != 0)
        return networks;
    for (const ifaddrs *a = all; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || !a->ifa_netmask || (a->ifa_flags & IFF_LOOPBACK))
            continue;
        if (QString::fromLocal8Bit(a->ifa_name) == ownDevice)
            continue;
        const quint32 address = ntohl(reinterpret_cast<const sockaddr_in *>(a->ifa_addr)->sin_addr.s_addr);
        const quint32 mask = ntohl(reinterpret_cast<const sockaddr_in *>(a->ifa_netmask)->sin_addr.s_addr);
        IPv4Network network{address & mask, std::popcount(mask)};
        if (!networks.contains(network))
            networks.append(network);
    }
    freeifaddrs(all);
    return networks;
}

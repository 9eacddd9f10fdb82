#include "helpers/tunnel/words/TunnelNetworkPlan.h"

#include <QHostAddress>

TunnelAddresses tunnelAddresses()
{
    return {};
}

QString ipv4Text(quint32 address)
{
    return QHostAddress(address).toString();
}

std::optional<IPv4Network> IPv4Network::parse(const QString &text)
{
    const auto parts = text.trimmed().split(u'/');
    // Four dotted parts: the resolver's short forms ("10.0.0") are not network texts.
    if (parts.size() > 2 || parts[0].count(u'.') != 3)
        return std::nullopt;
    QHostAddress address;
    if (!address.setAddress(parts[0]) || address.protocol() != QAbstractSocket::IPv4Protocol)
        return std::nullopt;
    int prefix = 32;
    if (parts.size() == 2) {
        bool ok = false;
        prefix = parts[1].toInt(&ok);
        if (!ok || prefix < 0 || prefix > 32)
            return std::nullopt;
    }
    IPv4Network network{address.toIPv4Address(), prefix};
    network.address &= network.mask();
    return network;
}

bool IPv4Network::isPrivate() const
{
    // 10/8, 172.16/12 and 192.168/16 (private), 100.64/10 (shared address space).
    static const IPv4Network ranges[] = {{0x0a000000, 8}, {0xac100000, 12}, {0xc0a80000, 16}, {0x64400000, 10}};
    for (const auto &range : ranges)
        if (prefixLength >= range.prefixLength && (address & range.mask()) == range.address)
            return true;
    return false;
}

bool IPv4Network::overlaps(const IPv4Network &other) const
{
    const quint32 common = prefixLength < other.prefixLength ? mask() : other.mask();
    return (address & common) == (other.address & common);
}

TunnelNetworkPlan::TunnelNetworkPlan(const TunnelWork &work, const TunnelAddresses &addresses, const QStringList &routeNetworks,
                                     const QList<IPv4Network> &localNetworks, const QStringList &outside4,
                                     const QStringList &outside6)
    : ipv4Address(addresses.ipv4Address), ipv4Mask(addresses.ipv4Mask)
{
    const bool everything = work.plan && work.plan->mode == TunnelPlan::Mode::everything;
    if (everything)
        ipv4Routes.append(Route::everything());
    // The tunnel's own network: the served names' addresses and its DNS server.
    ipv4Routes.append({addresses.ipv4Network, addresses.ipv4Mask});
    if (work.plan && work.plan->mode == TunnelPlan::Mode::network) {
        for (const auto &text : routeNetworks) {
            const auto network = IPv4Network::parse(text);
            if (!network) {
                refusedNetworks.append(text);
                continue;
            }
            // The server's word decides nothing beyond private networks: a public or overly wide
            // one ("1.2.3.4/1" would be half of the internet) is not routed. A public network this
            // computer is on itself is simply its own.
            const bool isPrivate = network->isPrivate();
            bool local = false;
            for (const auto &mine : localNetworks)
                local = local
                    || (isPrivate ? network->overlaps(mine)
                                  : network->prefixLength >= mine.prefixLength && mine.overlaps(*network));
            // A network this computer is on itself stays outside: routing it would cut it off.
            if (local) {
                skippedNetworks.append(text);
                continue;
            }
            if (!isPrivate) {
                refusedNetworks.append(text);
                continue;
            }
            const Route route{ipv4Text(network->address), ipv4Text(network->mask())};
            if (!ipv4Routes.contains(route))
                ipv4Routes.append(route);
        }
    }
    for (const auto &address : outside4)
        ipv4Excluded.append({address, QStringLiteral("255.255.255.255")});
    if (!work.isIdle()) {
        dnsServers = {addresses.dnsServer};
        // Every name through the tunnel when it carries everything, else only its own names.
        matchDomains = everything ? QStringList{QString()} : QStringList{addresses.nameSuffix};
    }
    usesIPv6 = everything;
    if (usesIPv6) {
        ipv6Address = addresses.ipv6Address;
        ipv6PrefixLength = addresses.ipv6PrefixLength;
        ipv6Excluded = outside6;
    }
}

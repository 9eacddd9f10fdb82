#pragma once

// The tunnel's network settings worked out from its work: its own addresses, the routes into it,
// the servers' addresses kept outside it, DNS and MTU, and the server networks it could not route.
// Only the person's choice of all traffic routes everything; in network mode the routes are the
// server's private networks that this computer is not on itself.

#include "core/tunnel/TunnelWork.h"

#include <QList>
#include <QStringList>

// The tunnel's own addresses: served labels get names under `nameSuffix` and addresses in the
// IPv4 network; the stack answers DNS at `dnsServer`.
struct TunnelAddresses {
    QString ipv4Address = QStringLiteral("198.18.0.1");
    QString ipv4Mask = QStringLiteral("255.254.0.0");
    QString ipv4Network = QStringLiteral("198.18.0.0");
    QString dnsServer = QStringLiteral("198.18.0.2");
    QString ipv6Address = QStringLiteral("fd7a:6e74:6c00::1");
    int ipv6PrefixLength = 64;
    QString nameSuffix = tunnelNameSuffix();
};
TunnelAddresses tunnelAddresses();

struct IPv4Network {
    quint32 address = 0; // host order
    int prefixLength = 0;
    bool operator==(const IPv4Network &) const = default;
    // "10.1.0.0/16", or a bare address as /32; none when the text is not that.
    static std::optional<IPv4Network> parse(const QString &text);
    bool overlaps(const IPv4Network &other) const;
    // Inside a private or shared range (10/8, 172.16/12, 192.168/16, 100.64/10), as wide as it at most.
    bool isPrivate() const;
    quint32 mask() const { return prefixLength == 0 ? 0 : ~quint32(0) << (32 - prefixLength); }
};

class TunnelNetworkPlan {
public:
    struct Route {
        QString destination;
        QString mask;
        bool operator==(const Route &) const = default;
        static Route everything() { return {QStringLiteral("0.0.0.0"), QStringLiteral("0.0.0.0")}; }
    };

    TunnelNetworkPlan() = default;
    TunnelNetworkPlan(const TunnelWork &work, const TunnelAddresses &addresses, const QStringList &routeNetworks,
                      const QList<IPv4Network> &localNetworks, const QStringList &outside4, const QStringList &outside6);

    QString ipv4Address;
    QString ipv4Mask;
    QList<Route> ipv4Routes;
    QList<Route> ipv4Excluded;
    QStringList dnsServers;
    QStringList matchDomains;
    bool usesIPv6 = false;
    QString ipv6Address;
    int ipv6PrefixLength = 0;
    QStringList ipv6Excluded;
    int mtu = 1400;
    // Server networks left out: those this computer is on too, and those that are not private
    // (or not network texts at all), which the server's word never routes into the tunnel.
    QStringList skippedNetworks;
    QStringList refusedNetworks;

    bool operator==(const TunnelNetworkPlan &) const = default;
};

QString ipv4Text(quint32 address);

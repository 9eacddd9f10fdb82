/*
 * Turns a tunnel plan into a LinkSetup for the device, then offers the plan's DNS servers and
 * match domains to systemd-resolved. The device comes first and its errors are thrown, which ends
 * the call before DNS; a DNS refusal is only logged.
 */
#include "helpers/tunnel/device/TunNetworkSettings.h"

#include "core/Errors.h"
#include "helpers/tunnel/device/ResolvedDns.h"
#include "helpers/tunnel/words/TunnelNetworkPlan.h"

#include <QFile>
#include <QLoggingCategory>

#include <net/if.h>

Q_LOGGING_CATEGORY(lcTunSettings, "vantle.tunnel.settings")

namespace {
int prefixOf(const QString &mask)
{
    const int prefix = prefixLengthOfMask(mask);
    if (prefix < 0)
        throw UserError(QStringLiteral("“%1” is no network mask.").arg(mask));
    return prefix;
}
} // namespace

LinkSetup linkSetup(const TunnelNetworkPlan &plan)
{
    LinkSetup setup;
    setup.ipv4Address = plan.ipv4Address;
    setup.ipv4PrefixLength = prefixOf(plan.ipv4Mask);
    setup.mtu = plan.mtu;
    for (const auto &route : plan.ipv4Routes)
        setup.routes.append({route.destination, prefixOf(route.mask)});
    for (const auto &route : plan.ipv4Excluded)
        setup.keptOutside.append(route.destination);
    if (plan.usesIPv6) {
        setup.ipv6Address = plan.ipv6Address;
        setup.ipv6PrefixLength = plan.ipv6PrefixLength;
        setup.ipv6Everything = true;
        // The IPv6 halves would take the servers' own IPv6 addresses too.
        setup.keptOutside.append(plan.ipv6Excluded);
    }
    return setup;
}

QCoro::Task<void> TunNetworkSettings::apply(const TunnelNetworkPlan &plan, const QString &)
{
    // linkSetup() finishes before the device is touched, so a bad mask leaves the earlier settings
    // standing.
    m_device.apply(linkSetup(plan));
    if (m_dns && !plan.dnsServers.isEmpty()) {
        if (!m_dns->available()) {
            qCInfo(lcTunSettings, "systemd-resolved does not run here: the system is not told of the tunnel's DNS server");
        } else {
            // The DNS settings belong to a link, which is named by its interface index.
            const int link = int(if_nametoindex(QFile::encodeName(m_device.name()).constData()));
            const QString error = m_dns->apply(link, plan.dnsServers, plan.matchDomains);
            if (!error.isEmpty())
                qCWarning(lcTunSettings, "systemd-resolved refused the tunnel's DNS settings: %s", qUtf8Printable(error));
        }
    }
    co_return;
}

#pragma once

// The kernel's word on links and their addresses (netlink's link and address groups), and the
// network path they make: the links that are up, running and have an address beyond their link
// (link-local IPv6 ones do not count), besides loopback and the tunnel's own device. The helper hands every new path to the provider, which decides
// whether the chains are dropped and tried again.

#include "helpers/tunnel/words/PathWatch.h"
#include "helpers/tunnel/words/TunnelNetworkPlan.h"

#include <QString>

class LinkWatch {
public:
    // Throws UserError when the kernel refuses the netlink socket.
    LinkWatch();
    ~LinkWatch();
    LinkWatch(const LinkWatch &) = delete;
    LinkWatch &operator=(const LinkWatch &) = delete;

    // Readable when the kernel told of a change.
    int fd() const { return m_fd; }
    // Reads every waiting message; true when one was about a link or an address.
    bool takeEvents();

private:
    int m_fd = -1;
};

// The path as it is now; `ownDevice` (the tunnel's device) is left out.
NetworkPath currentNetworkPath(const QString &ownDevice);

// The IPv4 networks this computer is on itself (each address with its prefix, as the kernel holds
// them), besides loopback and `ownDevice`: a server's network among them stays off the tunnel.
QList<IPv4Network> currentLocalNetworks(const QString &ownDevice);

#pragma once

// The numeric IPv4 and IPv6 addresses the system resolver gives for a host name.

#include <QStringList>

namespace HostAddresses {

struct Resolved {
    QStringList ipv4;
    QStringList ipv6;
    bool operator==(const Resolved &) const = default;
};

// Never fails: a name that cannot be resolved gives two empty lists. Blocks while the resolver runs.
Resolved resolve(const QString &host);

} // namespace HostAddresses

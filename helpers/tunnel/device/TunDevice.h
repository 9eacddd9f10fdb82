#pragma once

// A TUN device (IP packets without a header of their own) and the netlink settings on it: its
// address, MTU and routes, and host routes that keep some addresses on the path they had before.
// Routes on the device go with it: closing the device, or the death of the process holding it,
// takes them away. It never replaces a route it did not set: a destination the system routes
// already (the computer's own network, say) keeps its route.

#include <QList>
#include <QString>

struct LinkRoute {
    QString destination; // "10.20.0.0"
    int prefixLength = 0;
    bool operator==(const LinkRoute &) const = default;
};

struct LinkSetup {
    QString ipv4Address;
    int ipv4PrefixLength = 0;
    QString ipv6Address; // empty: no IPv6
    int ipv6PrefixLength = 0;
    int mtu = 1400;
    QList<LinkRoute> routes;     // IPv4 routes into the device; a /0 is set as its two halves
    bool ipv6Everything = false; // IPv6 default route into the device (as its two halves)
    QStringList keptOutside;     // hosts (IPv4 or IPv6) routed through the gateway they had
};

class TunDevice {
public:
    // The virtio-net header every packet goes with when the device's offloads are on.
    static constexpr int kOffloadHeaderSize = 10;

    // Opens a new TUN device (IFF_TUN | IFF_NO_PI); throws UserError when the system refuses.
    // With `offloads`, the device also takes and hands over TCP segments larger than its MTU and
    // packets whose checksum is left to finish (IFF_VNET_HDR, checksum and TSO offloads), each
    // behind a virtio-net header; where the system refuses those, it is opened without them.
    explicit TunDevice(const QString &name = QStringLiteral("vantle%d"), bool offloads = true);
    ~TunDevice();
    TunDevice(const TunDevice &) = delete;
    TunDevice &operator=(const TunDevice &) = delete;

    QString name() const { return m_name; }
    int fd() const { return m_fd; }
    // Whether packets go with a virtio-net header (of kOffloadHeaderSize bytes) and may be large.
    bool offloads() const { return m_offloads; }

    // Sets the device up with `setup`, replacing what an earlier call set; a route of the same
    // destination as one of `setup`'s that is not this device's stays. Throws UserError.
    void apply(const LinkSetup &setup);
    // Removes the host routes kept outside and closes the device (its own routes go with it).
    void close();

private:
    int m_fd = -1;
    bool m_offloads = false;
    QString m_name;
    QStringList m_outside; // host routes this device added through the gateway
};

// The prefix length of a dotted IPv4 mask; -1 when it is no mask.
int prefixLengthOfMask(const QString &mask);

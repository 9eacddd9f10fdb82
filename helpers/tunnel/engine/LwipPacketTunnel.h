#pragma once

// The network stack on the TUN device: lwIP (run by the PacketPlane on its own thread) ends every
// TCP flow from the device, and each flow is carried as a TCP connection the server at the end of
// a hop chain makes. This side, on the main thread, picks that chain: flows to a served label's
// address go to that label's forwards, every other flow to the route's server. DNS queries to the
// tunnel's DNS address are answered for the tunnel's own names, and otherwise by the route's
// server's resolver, asked over a few TCP connections through the chain (DnsRelay), at a limited
// rate per asker (DnsRateLimit) and with a cap on queries in flight, so that no flood of queries
// holds up the flows. Other UDP is dropped and counted.

#include "core/Async.h"
#include "helpers/tunnel/device/TunDevice.h"
#include "helpers/tunnel/words/TunnelEngine.h"
#include "helpers/tunnel/words/TunnelNetworkPlan.h"

#include <QMap>
#include <QObject>
#include <QTimer>

#include <memory>
#include <vector>

struct PacketInfo;
class PacketPlane;
class DnsRelay;

class LwipPacketTunnel : public QObject, public PacketTunnel {
    Q_OBJECT
public:
    // Takes over `device`; throws UserError when the stack cannot be set up on it.
    explicit LwipPacketTunnel(std::unique_ptr<TunDevice> device, TunnelAddresses addresses = tunnelAddresses(),
                              QObject *parent = nullptr);
    ~LwipPacketTunnel() override;

    TunDevice &device() { return *m_device; }

    void setRoute(TunnelSessionRef session, bool networksOnly) override;
    void dropRoute() override;
    void serve(const QString &label, TunnelSessionRef session, const QList<TunnelForward> &forwards) override;
    void unserve(const QString &label) override;
    TunnelStatus status() const override;
    QCoro::Task<TunnelStatus> nextStatus(quint64 after) override;
    void close() override;

    // The address a served label is reached at, once served.
    std::optional<quint32> labelAddress(const QString &label) const;

private:
    struct Served {
        TunnelSessionRef session;
        QList<TunnelForward> forwards;
        quint32 address = 0;
    };
    // Main thread: a new flow the stack accepted, and a DNS query from the device.
    void flowAccepted(quint16 port);
    QCoro::Task<void> openFlow(quint16 port, TunnelSessionRef session, QString host, quint16 targetPort);
    void dnsQuery(std::shared_ptr<PacketInfo> info, QByteArray query);
    void checkSessions();
    void changed();

    std::unique_ptr<TunDevice> m_device;
    TunnelAddresses m_addresses;
    std::shared_ptr<PacketPlane> m_plane;
    TunnelSessionRef m_route;
    std::unique_ptr<DnsRelay> m_dns; // the route's resolver
    QMap<QString, Served> m_served;
    quint32 m_nextLabelAddress = 0;
    bool m_running = true;
    std::optional<QString> m_lastError;
    quint64 m_change = 1;
    std::vector<Promise<TunnelStatus>> m_waiters;
    QTimer m_watch;
};

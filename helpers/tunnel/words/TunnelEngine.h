#pragma once

// What the tunnel's jobs need of the engine: SSH hop chains, the user-space network stack that
// carries flows over them, and the system's network settings. The helper program gives the real
// ones; tests give fakes.

#include "core/tunnel/TunnelWork.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

class TunnelNetworkPlan;

// One forward the stack serves under a server's label: connections to the label's address on
// `listenPort` are carried to `targetHost`:`targetPort` as seen from the server.
struct TunnelForward {
    quint16 listenPort = 0;
    QString targetHost;
    quint16 targetPort = 0;
    bool operator==(const TunnelForward &) const = default;
};

struct TunnelStatus {
    bool running = false;
    qint32 openConnections = 0;
    qint64 totalConnections = 0;
    qint64 bytesOut = 0;
    qint64 bytesIn = 0;
    std::optional<QString> lastError;
    qint64 droppedDatagrams = 0; // UDP other than DNS, and other packets the stack does not carry
    bool routed = false;         // the route's session is still live
    QStringList served;          // labels whose sessions the stack still has
    quint64 changeNumber = 0;
};

// The SSH session at the end of a hop chain.
class TunnelSession {
public:
    virtual ~TunnelSession() = default;
    // Texts naming the networks the server reaches ("10.1.0.0/16").
    virtual QCoro::Task<QStringList> networks() = 0;
    // A TCP connection the server makes to host:port, as this side's end of a local socket pair
    // carried over the chain (with its flow control); throws when it cannot be made.
    virtual QCoro::Task<int> openTcp(QString host, quint16 port);
    // The address of the name server the server itself asks.
    virtual QCoro::Task<QString> resolver();
    // False once the chain is lost.
    virtual bool isOpen() const { return true; }
};
using TunnelSessionRef = std::shared_ptr<TunnelSession>;

class TunnelSessions {
public:
    virtual ~TunnelSessions() = default;
    // Opens the chain, the first hop first; throws when a hop cannot be reached or logged in to.
    virtual QCoro::Task<TunnelSessionRef> open(QList<TunnelPlan::Hop> hops) = 0;
};

// The user-space network stack over the TUN device.
class PacketTunnel {
public:
    virtual ~PacketTunnel() = default;
    virtual void setRoute(TunnelSessionRef session, bool networksOnly) = 0;
    virtual void dropRoute() = 0;
    // Throws when the forwards cannot be served (a label or port taken).
    virtual void serve(const QString &label, TunnelSessionRef session, const QList<TunnelForward> &forwards) = 0;
    virtual void unserve(const QString &label) = 0;
    virtual TunnelStatus status() const = 0;
    // Waits until the stack's state changes after `after` (or the stack closes) and gives it.
    virtual QCoro::Task<TunnelStatus> nextStatus(quint64 after) = 0;
    virtual void close() = 0;
};
using PacketTunnelRef = std::shared_ptr<PacketTunnel>;

// The system's network settings of the tunnel: addresses, routes, DNS and MTU.
class NetworkSettings {
public:
    virtual ~NetworkSettings() = default;
    // Throws when the system refuses them.
    virtual QCoro::Task<void> apply(const TunnelNetworkPlan &plan, const QString &remoteAddress) = 0;
};

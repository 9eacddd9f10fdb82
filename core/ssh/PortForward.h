#pragma once

// Port forwards over an SSH session: what to open (ForwardSetup), how a running forward is doing
// (ForwardStatus), and the running forward itself (PortForward).

#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// What to forward. Local: a port here leads to targetHost:targetPort as the server sees it.
// Dynamic: a SOCKS5 proxy here whose connections leave through the server (target unused).
// Remote: a port on the server leads to targetHost:targetPort as this device sees it.
struct ForwardSetup {
    enum class Kind { local, dynamic, remote };
    Kind kind = Kind::local;
    QString listenHost;
    quint16 listenPort = 0;
    QString targetHost;
    quint16 targetPort = 0;

    bool operator==(const ForwardSetup &) const = default;
};

// How a forward is doing. Bytes are counted from this device's side: sent to the server and
// received from it.
struct ForwardStatus {
    bool running = false;
    // The port it listens on (the one the system or the server chose when 0 was asked for).
    quint16 port = 0;
    quint32 openConnections = 0;
    quint64 totalConnections = 0;
    quint64 bytesSent = 0;
    quint64 bytesReceived = 0;
    // A problem it reports (the last connection that could not be made); once it has ended, why.
    std::optional<QString> problem;
    // Goes up when running or the problem changes (not for traffic or connection counts, which a
    // reader takes from status() when it wants them).
    qint64 version = 0;

    bool operator==(const ForwardStatus &) const = default;
};

// A running forward. Letting go of the last reference ends it (without waiting).
class PortForward {
public:
    virtual ~PortForward() = default;
    // The status now.
    virtual ForwardStatus status() const = 0;
    // The status once its version differs from `after`; at once when it already does. Never fails.
    virtual QCoro::Task<ForwardStatus> nextStatus(qint64 after) = 0;
    // Ends the forward: its listener is closed (the port is free when this returns) and its open
    // connections are closed. Never fails.
    virtual QCoro::Task<void> stop() = 0;
};

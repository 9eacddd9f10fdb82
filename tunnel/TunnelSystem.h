#pragma once

// How the tunnel controller reaches the system's side of the VPN: the one VPN configuration the
// app keeps (a file), starting it, and the connection to the running tunnel helper with its
// status and messages. The controller calls only this, so its rules run against a fake.

#include "core/Errors.h"

#include <QByteArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

// The app's VPN configuration as it is kept.
struct TunnelConfiguration {
    QString providerBundleIdentifier;
    QString serverAddress;
    QJsonObject providerConfiguration; // the work, as the helper reads it
    bool excludeLocalNetworks = true;
    QString localizedDescription;
    bool enabled = true;

    bool operator==(const TunnelConfiguration &) const = default;
    static TunnelConfiguration fromJson(const QJsonValue &value);
    QJsonObject toJson() const;
};

// An error of the VPN's system side, with its domain and code; message() is its wording.
class TunnelSystemError : public UserError {
public:
    static constexpr const char *vpnDomain = "VPNError";
    // The configuration could not be written (as when the person did not allow it).
    static constexpr int configurationWriteFailed = 5;

    TunnelSystemError(QString domain, int code, QString message)
        : UserError(std::move(message)), m_domain(std::move(domain)), m_code(code)
    {}
    QString domain() const { return m_domain; }
    int code() const { return m_code; }

private:
    QString m_domain;
    int m_code = 0;
};

// The VPN connection of the configuration: its status follows the helper.
class TunnelConnection : public QObject {
    Q_OBJECT
public:
    // Raw values: 0 invalid, 1 disconnected, 2 connecting, 3 connected, 4 reasserting,
    // 5 disconnecting; anything else is unknown.
    enum Status { invalid = 0, disconnected = 1, connecting = 2, connected = 3, reasserting = 4, disconnecting = 5 };

    using QObject::QObject;
    virtual int status() const = 0;
    virtual void stopTunnel() = 0;
    // Sends one message; the helper's answer, none when it cannot be sent or none comes.
    virtual QCoro::Task<std::optional<QByteArray>> sendProviderMessage(QByteArray message) = 0;
    // Why the connection last fell to disconnected; none when it was asked to stop.
    virtual QCoro::Task<std::shared_ptr<TunnelSystemError>> lastDisconnectError() = 0;

Q_SIGNALS:
    void statusChanged();
    // A login in the helper waits for the app's signature.
    void signRequested();
};

class TunnelSystem {
public:
    virtual ~TunnelSystem() = default;
    // The kept configuration, none when there is none. Throws when it cannot be read.
    virtual QCoro::Task<std::optional<TunnelConfiguration>> load() = 0;
    // Keeps the configuration, replacing the one kept. Throws TunnelSystemError.
    virtual QCoro::Task<void> save(TunnelConfiguration configuration) = 0;
    virtual QCoro::Task<void> remove() = 0;
    // Starts the VPN of the kept configuration with these options. Throws.
    virtual void start(const TunnelConfiguration &configuration, QJsonObject options) = 0;
    // The configuration's connection; lives as long as the system.
    virtual TunnelConnection &connection() = 0;
};

#pragma once

// The helper's point of contact with the app: it chooses the work at start, makes the network
// stack and hands both to the jobs, answers every message with the JSON report, follows path
// changes and tears everything down at stop.

#include "core/tunnel/TunnelMessage.h"
#include "helpers/tunnel/words/PathWatch.h"
#include "helpers/tunnel/control/TunnelJobs.h"
#include "helpers/tunnel/control/TunnelLogins.h"

#include <QJsonObject>
#include <QObject>

#include <functional>
#include <memory>

class TunnelProvider : public QObject {
    Q_OBJECT
public:
    struct Environment {
        TunnelJobs::Environment jobs;
        // Makes the network stack (the TUN device and everything on it).
        std::function<PacketTunnelRef()> makeTunnel;
        // The work the helper was installed with, if any: the last of the three sources.
        std::optional<TunnelWork> configuration;
        // The network path as it is now, if known: taken as the one a started tunnel was made on,
        // so that the first change after the start counts.
        std::function<NetworkPath()> currentPath;
    };

    explicit TunnelProvider(Environment environment, QObject *parent = nullptr);
    ~TunnelProvider() override;

    // `options` may carry "work" and "logins". Throws when there is nothing to do or the route
    // cannot be opened.
    QCoro::Task<void> start(QJsonObject options);
    QCoro::Task<void> stop(const QString &reason);
    // Every message is answered with the report.
    QCoro::Task<QByteArray> handleMessage(QByteArray message);
    void pathChanged(const NetworkPath &path);

    TunnelJobs &jobs();
    TunnelLogins &logins() { return m_logins; }
    bool hasTunnel() const { return bool(m_tunnel); }

private:
    Environment m_env;
    std::unique_ptr<TunnelJobs> m_jobs;
    TunnelLogins m_logins;
    PacketTunnelRef m_tunnel;
    PathWatch m_path;
    bool m_up = false;
};

class NothingToDo : public UserError {
public:
    NothingToDo() : UserError(QStringLiteral("Nothing for the tunnel to do. Turn it or a forward on in Vantle.")) {}
};

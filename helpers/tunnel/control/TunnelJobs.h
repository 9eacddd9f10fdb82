#pragma once

// All SSH work of the tunnel: one hop chain for the route and one per served server, handed to
// the network stack; what the work no longer wants is closed, lost chains are retried on a fixed
// schedule, the last work is stored so that a restarted helper resumes it, and a problem text is
// kept per chain for the report. Runs on the main thread; every await re-checks what it opened.

#include "core/TaskHandle.h"
#include "core/tunnel/TunnelMessage.h"
#include "helpers/tunnel/control/HostAddresses.h"
#include "helpers/tunnel/words/TunnelEngine.h"
#include "helpers/tunnel/words/TunnelNetworkPlan.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>

#include <functional>
#include <optional>

class Defaults;

// The text of any failure inside the helper.
QString problemText(const std::exception &error);

struct TunnelJob {
    enum class Kind { route, served };
    Kind kind = Kind::route;
    QUuid server; // for served

    static TunnelJob route() { return {}; }
    static TunnelJob served(const QUuid &id) { return {Kind::served, id}; }
    bool operator==(const TunnelJob &other) const
    {
        return kind == other.kind && (kind == Kind::route || server == other.server);
    }
};
size_t qHash(const TunnelJob &job, size_t seed = 0);

class TunnelJobs : public QObject {
    Q_OBJECT
public:
    // What the jobs reach outside themselves.
    struct Environment {
        TunnelSessions *sessions = nullptr;
        // The system's settings; none once the helper's provider is gone (plans are then only noted).
        NetworkSettings *settings = nullptr;
        Defaults *defaults = nullptr; // where "tunnel.work" is kept
        std::function<HostAddresses::Resolved(const QString &)> resolve = HostAddresses::resolve;
        std::function<QList<IPv4Network>()> localNetworks = [] { return QList<IPv4Network>(); };
        // The provider's reasserting flag: true while the route reconnects.
        std::function<void(bool)> setReasserting = [](bool) {};
    };

    // The pauses before the attempts of one retry loop; every attempt after them waits kRetryAfter.
    static constexpr int kRetryDelays[] = {0, 2, 5, 10, 30};
    static constexpr int kRetryAfter = 60;

    explicit TunnelJobs(Environment environment, QObject *parent = nullptr);
    ~TunnelJobs() override;

    QCoro::Task<void> start(TunnelWork work, PacketTunnelRef tunnel);
    QCoro::Task<void> apply(TunnelWork work, bool first);
    void stop();
    TunnelReport report() const;
    void setRouteProblem(std::optional<QString> problem) { m_routeProblem = std::move(problem); }

    // The work last stored under "tunnel.work"; none when missing or unreadable.
    static std::optional<TunnelWork> storedWork(const Defaults &defaults);

    // A change of the network path: every chain is dropped and retried.
    void networkChanged();
    // After a change of the stack: chains it lost are retried.
    void checkSessions();

    // For tests and the report.
    const TunnelWork &work() const { return m_work; }
    bool routeOpen() const { return m_route.has_value(); }
    bool servedOpen(const QUuid &server) const { return m_served.contains(server); }
    const QMap<QUuid, QString> &problems() const { return m_problems; }
    std::optional<QString> routeProblem() const { return m_routeProblem; }
    const QStringList &routeNetworks() const { return m_routeNetworks; }
    bool isReconnecting(const TunnelJob &job) const { return m_reconnecting.contains(job); }
    const std::optional<TunnelNetworkPlan> &settings() const { return m_settings; }
    const QHash<QString, HostAddresses::Resolved> &addresses() const { return m_addresses; }
    bool stopping() const { return m_stopping; }

    // The hosts of the route's first hop and each served entry's first hop, in order.
    QStringList serverHosts() const;
    void resolveAddresses();
    QList<TunnelPlan::Hop> resolvedHops(QList<TunnelPlan::Hop> hops) const;
    QCoro::Task<void> applyNetworkSettings();

private:
    struct Route {
        TunnelSessionRef session;
        TunnelPlan plan;
    };
    struct Chain {
        TunnelSessionRef session;
        TunnelWork::Served entry;
    };

    QCoro::Task<void> openRoute(TunnelPlan plan);
    QCoro::Task<void> open(TunnelJob job);
    void spawnOpen(const TunnelJob &job);
    void reconnect(const TunnelJob &job);
    void startRetry(const TunnelJob &job);
    QCoro::Task<void> retry(TunnelJob job);
    bool wants(const TunnelJob &job) const;
    bool retryCheck(const TunnelJob &job) const;
    void storeWork();
    void startWatcher();

    Environment m_env;
    PacketTunnelRef m_tunnel;
    TunnelWork m_work;
    std::optional<Route> m_route;
    QStringList m_routeNetworks;
    std::optional<QString> m_routeProblem;
    QMap<QUuid, Chain> m_served;
    QMap<QUuid, QString> m_problems;
    std::optional<TunnelNetworkPlan> m_settings;
    QHash<QString, HostAddresses::Resolved> m_addresses;
    QSet<TunnelJob> m_reconnecting;
    bool m_stopping = false;
    TaskHandle m_watcher;
    // Cancelled by stop(): sleeping retry loops wake and end.
    TaskHandle m_loops;
};

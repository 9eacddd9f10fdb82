#pragma once

// The single owner of the tunnel's work and of the app's VPN configuration: it keeps the one
// configuration, writes the work into it, starts and stops the VPN (the tunnel helper), hands a
// new work to the running helper, recovers once from a failed start, follows the helper's status
// and report (polled every second while a window shows, every thirty seconds otherwise) and
// answers the helper's sign requests. The rows of the sidebar's VPN rows are kept here too.

#include "core/Async.h"
#include "core/Clock.h"
#include "core/TaskHandle.h"
#include "core/tunnel/TunnelMessage.h"
#include "tunnel/TunnelSigning.h"
#include "tunnel/TunnelSystem.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <QCoro/QCoroTask>

#include <optional>

class Defaults;
class DirectTunnel;

class TunnelController : public QObject {
    Q_OBJECT
public:
    enum class Phase { off, connecting, on, reconnecting, disconnecting };
    Q_ENUM(Phase)

    static constexpr Duration kPollOnScreen = std::chrono::seconds(1);
    static constexpr Duration kPollHidden = std::chrono::seconds(30);

    TunnelController(TunnelSystem &system, DirectTunnel &direct, Defaults &defaults, QObject *parent = nullptr);
    ~TunnelController() override;

    // (phase, phaseChanged)
    Phase phase() const { return m_phase; }
    // (work, workChanged)
    const TunnelWork &work() const { return m_work; }
    // (report, reportChanged): the helper's last report.
    const std::optional<TunnelReport> &report() const { return m_report; }
    // (problem, problemChanged): the wording of the last failure.
    const std::optional<QString> &problem() const { return m_problem; }
    void setProblem(std::optional<QString> problem);
    // (rows, rowsChanged): the servers that show a VPN row in the sidebar ("tunnel.rows").
    const QSet<QUuid> &rows() const { return m_rows; }
    void rememberRow(const QUuid &server);
    void hideRow(const QUuid &server);
    bool onScreen() const { return m_onScreen; }
    // The app's window became visible or hidden.
    void setOnScreen(bool visible);
    // Where the secrets for handed logins and signatures come from.
    void setSecrets(TunnelSecrets secrets) { m_secrets = std::move(secrets); }

    // The route mode set for this server: none unless the VPN is on through it.
    std::optional<TunnelPlan::Mode> choice(const QUuid &server) const;

    // Makes `work` current and carries it out; works are carried out one after another in call
    // order, and one replaced before its turn is skipped. `fresh` starts from scratch.
    QCoro::Task<void> apply(TunnelWork work, bool fresh = false);
    // At app start: takes up a kept configuration and, with the VPN not off, its work.
    QCoro::Task<void> load();
    // Stops and removes everything (device reset).
    QCoro::Task<void> reset();

    // Sends one message to the helper; its report, none on any failure.
    QCoro::Task<std::optional<TunnelReport>> send(TunnelMessage message);
    // Starts one pass answering the helper's pending sign requests; returns at once.
    void answerSignRequests();

    // What a kept configuration must say to be the app's own.
    static QString providerIdentifier();
    static bool isOwnTunnelConfiguration(const TunnelConfiguration &configuration);
    // Every start error but a refused configuration or a prompt the person declined gets one
    // more try.
    static bool isRetryableStartError(const std::exception &error);
    // The phase a raw connection status reads as.
    static Phase phaseOf(int status);

Q_SIGNALS:
    void phaseChanged();
    void workChanged();
    void reportChanged();
    void problemChanged();
    void rowsChanged();

private:
    void setPhase(Phase phase);
    void setWork(TunnelWork work);
    void setReport(std::optional<TunnelReport> report);
    void writeRows();

    QCoro::Task<void> carryOut(TunnelWork work);
    QCoro::Task<void> start(TunnelWork work);
    QCoro::Task<void> restart(TunnelWork work);
    QCoro::Task<TunnelConfiguration> ownManager();
    TunnelConfiguration saveConfiguration(const TunnelWork &work) const;
    QCoro::Task<void> removeConfigurations();
    QCoro::Task<void> startFailed(std::exception_ptr error, TunnelWork work);
    void failed(const std::exception &error);
    QCoro::Task<void> connectFailed(bool wasConnecting, std::optional<TunnelWork> retry);
    void logTunnelFailure(const char *step, const std::exception &error) const;

    void watch(TunnelConfiguration configuration);
    void statusChanged();
    void startPolling();
    QCoro::Task<void> answerPending(QList<TunnelSignRequest> requests);

    TunnelSystem &m_system;
    DirectTunnel &m_direct;
    Defaults &m_defaults;
    TunnelSecrets m_secrets;

    Phase m_phase = Phase::off;
    TunnelWork m_work;
    std::optional<TunnelReport> m_report;
    std::optional<QString> m_problem;
    std::optional<TunnelConfiguration> m_manager;
    QMetaObject::Connection m_statusObserver;
    std::optional<TaskHandle> m_polling;
    bool m_onScreen = true;
    QSet<QUuid> m_rows;
    std::optional<TunnelWork> m_mayRetry;
    bool m_unsent = false;
    Promise<void> m_queue;
    // Sign requests being answered or answered: each is signed once, however often it is listed.
    QSet<QUuid> m_signed;
};

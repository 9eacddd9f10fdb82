#pragma once

// The "Notices" section of a server's page: agents running without a sandbox, and agents that
// stop when the user logs out (lingering off), and a daemon that cannot reach the account
// service itself (so pushes and relayed messages need this app), always shown while their
// condition holds; a notice dismissed in the sidebar's list can be shown there again; "Set Up…"
// when set-up can help. And the account service Set Up installed on the server, found not
// running (looked for over SSH each time the connection comes up), with "Start Account Service",
// which starts it again as it was started before (its port and addresses, its own certificate).

#include "core/TaskHandle.h"
#include "servers/ServiceInstall.h"
#include "servers/screens/setup/ServerSettingsSection.h"

#include <QString>

#include <optional>

class ServerNoticesModel : public ServerSettingsSection {
    Q_OBJECT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool sandboxShown READ sandboxShown NOTIFY changed)
    Q_PROPERTY(QString sandboxDetail READ sandboxDetail NOTIFY changed)
    // "exclamationmark.shield.fill" in orange where lingering applies, else a neutral "shield.slash".
    Q_PROPERTY(QString sandboxSymbol READ sandboxSymbol NOTIFY changed)
    Q_PROPERTY(bool sandboxWarns READ sandboxWarns NOTIFY changed)
    Q_PROPERTY(bool sandboxDismissed READ sandboxDismissed NOTIFY changed)
    Q_PROPERTY(bool lingerShown READ lingerShown NOTIFY changed)
    Q_PROPERTY(QString lingerTitle READ lingerTitle NOTIFY changed)
    Q_PROPERTY(bool lingerDismissed READ lingerDismissed NOTIFY changed)
    Q_PROPERTY(bool setUpShown READ setUpShown NOTIFY changed)
    Q_PROPERTY(bool serviceShown READ serviceShown NOTIFY changed)
    Q_PROPERTY(QString serviceTitle READ serviceTitle NOTIFY changed)
    Q_PROPERTY(QString serviceDetail READ serviceDetail NOTIFY changed)
    Q_PROPERTY(bool stoppedServiceShown READ stoppedServiceShown NOTIFY changed)
    Q_PROPERTY(QString stoppedServiceTitle READ stoppedServiceTitle NOTIFY changed)
    Q_PROPERTY(QString stoppedServiceDetail READ stoppedServiceDetail NOTIFY changed)
    Q_PROPERTY(bool startingService READ startingService NOTIFY changed)
    // Why the last start failed; empty otherwise.
    Q_PROPERTY(QString startProblem READ startProblem NOTIFY changed)

public:
    explicit ServerNoticesModel(QObject *parent = nullptr);

    bool shown() const { return sandboxShown() || lingerShown() || serviceShown() || stoppedServiceShown(); }
    bool sandboxShown() const;
    QString sandboxDetail() const;
    QString sandboxSymbol() const;
    bool sandboxWarns() const;
    bool sandboxDismissed() const;
    bool lingerShown() const;
    QString lingerTitle() const;
    bool lingerDismissed() const;
    bool setUpShown() const;
    // An account service is named and this server's daemon reaches it only through this app.
    bool serviceShown() const;
    QString serviceTitle() const;
    QString serviceDetail() const;

    bool stoppedServiceShown() const { return m_stoppedService.has_value(); }
    QString stoppedServiceTitle() const;
    QString stoppedServiceDetail() const;
    bool startingService() const { return m_startingService; }
    QString startProblem() const { return m_startProblem; }

    Q_INVOKABLE void showSandboxAgain();
    Q_INVOKABLE void showLingerAgain();
    // "Start Account Service"; nothing while a start runs.
    Q_INVOKABLE void startService();

    // Looks for the service on the server (the notice shows when it is installed and stopped).
    QCoro::Task<void> lookAtService();
    QCoro::Task<void> startServiceNow();

protected:
    void bound() override;

private:
    // The reason the daemon gave for running agents unsandboxed; "" without one.
    QString reason() const;
    void lookAgain();

    std::optional<InstalledService> m_stoppedService; // how it was started, while it is stopped
    bool m_startingService = false;
    QString m_startProblem;
    std::optional<TaskHandle> m_look;
};

#pragma once

// A plan sign-in's server: the app's connection of the saved server (made when missing) and the
// server store for its name.

#include "chat/actions/PlanSignInServer.h"

#include <QPointer>
#include <QUuid>

class AppModel;
class ServerConnection;

class ConnectionPlanSignIn : public PlanSignInServer {
public:
    ConnectionPlanSignIn(AppModel &app, QUuid serverID);

    std::optional<QString> serverName() const override;
    QCoro::Task<void> connect() override;
    QCoro::Task<void> checkAlive() override;
    QCoro::Task<void> refresh() override;
    QCoro::Task<AgentLogin> login(QString agent, Duration limit, int attempts, std::function<void()> onRetry,
                                  TaskHandle caller) override;
    QCoro::Task<AgentLoginResult> loginWait(QString agent, Duration limit, int attempts, std::function<void()> onRetry,
                                            TaskHandle caller) override;
    QCoro::Task<AgentLogin> loginInTerminal(QString agent, int cols, int rows, Duration limit, int attempts,
                                            std::function<void()> onRetry, TaskHandle caller) override;
    void cancelLogin(QString agent) override;
    std::shared_ptr<TerminalModel> signInTerminal(const TerminalInfo &info) override;
    void releaseSignInTerminal(const QString &terminalID) override;
    QList<SessionInfo> sessions() const override;

private:
    // The connection as the app holds it now; throws the not-connected error once the app is gone.
    ServerConnection &connection() const;

    QPointer<AppModel> m_app;
    QUuid m_serverID;
};

#pragma once

// A plan sign-in's server: the app's connection of the saved server (made when missing) and the
// server store for its name; or one connection and its name as given.

#include "chat/screens/PlanSignInServer.h"

#include <QPointer>

#include <functional>
#include <QUuid>

class AppModel;
class ServerConnection;

class ConnectionPlanSignIn : public PlanSignInServer {
public:
    ConnectionPlanSignIn(AppModel &app, QUuid serverID);
    ConnectionPlanSignIn(ServerConnection &connection, std::optional<QString> name);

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

    // The connection now (null once it is gone), and the saved server's name now.
    std::function<ServerConnection *()> m_find;
    std::function<std::optional<QString>()> m_name;
};

#pragma once

// What a plan sign-in asks of the agent's server: the daemon's sign-in methods (each on a side
// session of its own, with its deadline and tries), the connection's upkeep and the server's name.

#include "core/Clock.h"
#include "core/TaskHandle.h"
#include "connection/wire/AgentInfo.h"
#include "connection/wire/SessionInfo.h"
#include "connection/wire/TerminalInfo.h"

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class TerminalModel;

class PlanSignInServer {
public:
    virtual ~PlanSignInServer() = default;

    // The saved server's name; none when the record is gone.
    virtual std::optional<QString> serverName() const = 0;
    // Connects without force; returns once the attempt has ended.
    virtual QCoro::Task<void> connect() = 0;
    virtual QCoro::Task<void> checkAlive() = 0;
    // Re-reads the daemon's lists (chats, agents, schedules).
    virtual QCoro::Task<void> refresh() = 0;
    // "agents.login" within `limit`, tried `attempts` times across reconnects (`onRetry` before each
    // further try).
    virtual QCoro::Task<AgentLogin> login(QString agent, Duration limit, int attempts, std::function<void()> onRetry,
                                          TaskHandle caller) = 0;
    // "agents.login" for a sign-in that runs in a daemon terminal of `cols` by `rows`, likewise.
    virtual QCoro::Task<AgentLogin> loginInTerminal(QString agent, int cols, int rows, Duration limit, int attempts,
                                                    std::function<void()> onRetry, TaskHandle caller) = 0;
    // "agents.login_wait" likewise.
    virtual QCoro::Task<AgentLoginResult> loginWait(QString agent, Duration limit, int attempts, std::function<void()> onRetry,
                                                    TaskHandle caller) = 0;
    // "agents.login_cancel" on the main session; its reply and failure are ignored.
    virtual void cancelLogin(QString agent) = 0;
    // The model of the daemon terminal a sign-in runs in, which becomes the one shown: the same
    // object for the same terminal while the connection holds it.
    virtual std::shared_ptr<TerminalModel> signInTerminal(const TerminalInfo &info) = 0;
    // The sign-in screen let go of that terminal.
    virtual void releaseSignInTerminal(const QString &terminalID) = 0;
    // The server's chats as last listed.
    virtual QList<SessionInfo> sessions() const = 0;
};

// The connection's upkeep between a sign-in's requests (an alive check first when asked): its own
// failure is only logged, since the request that follows reports it.
QCoro::Task<void> keepSignInServerUp(std::shared_ptr<PlanSignInServer> server, bool aliveCheck);

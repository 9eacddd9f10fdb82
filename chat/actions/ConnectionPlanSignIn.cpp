/*
 * Carries the calls of a plan sign-in to one server, whose connection is looked up in the app by
 * server id on each call. The three login calls share one shape: they hold the connection weakly,
 * wrap a single daemon call in a lambda and let retrying() run it with the caller's attempts and
 * callback. A connection destroyed in between becomes a not-connected error instead of a dangling
 * reference. Cancelling runs as a task of its own, and its failure is only logged.
 */
#include "chat/actions/ConnectionPlanSignIn.h"

#include "app/model/AppModel.h"
#include "servers/ServerStore.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "daemon/ServerConnection.h"
#include "daemon/wire/DaemonMethods.h"

ConnectionPlanSignIn::ConnectionPlanSignIn(AppModel &app, QUuid serverID) : m_app(&app), m_serverID(serverID) {}

ServerConnection &ConnectionPlanSignIn::connection() const
{
    // m_app turns null when the app is destroyed. A reference can't stand for "none", so callers
    // that must not throw test m_app themselves first.
    if (!m_app)
        throw CoreError::notConnected();
    return m_app->connection(m_serverID);
}

std::optional<QString> ConnectionPlanSignIn::serverName() const
{
    if (!m_app)
        return std::nullopt;
    const auto server = m_app->store().server(m_serverID);
    return server ? std::optional<QString>(server->name) : std::nullopt;
}

QCoro::Task<void> ConnectionPlanSignIn::connect()
{
    // connection() runs inside the coroutine, so its error reaches the caller at the co_await,
    // like an error of the call itself.
    co_await connection().connect(false);
}

QCoro::Task<void> ConnectionPlanSignIn::checkAlive()
{
    co_await connection().checkAlive();
}

QCoro::Task<void> ConnectionPlanSignIn::refresh()
{
    co_await connection().refresh();
}

QCoro::Task<AgentLogin> ConnectionPlanSignIn::login(QString agent, Duration limit, int attempts,
                                                    std::function<void()> onRetry, TaskHandle caller)
{
    // The lambda keeps using this connection and doesn't look it up again, so a replacement made
    // meanwhile is not picked up.
    QPointer<ServerConnection> link(&connection());
    // The device-code flow leaves the terminal size out.
    const std::function<QCoro::Task<AgentLogin>()> call = [link, agent, limit]() -> QCoro::Task<AgentLogin> {
        // Tested at the start of each run of the lambda, because the connection may have been
        // destroyed since it was captured.
        if (!link)
            throw CoreError::notConnected();
        using Method = DaemonMethods::AgentsLogin;
        co_return co_await link->sideCall<AgentLogin>(QString::fromLatin1(Method::name),
                                                      Method::Params{agent, std::nullopt, std::nullopt}, limit);
    };
    // Awaited here rather than passed back as a task: the inner coroutine reads its captures
    // through the closure, and this frame keeps call alive until retrying() is done.
    co_return co_await link->retrying<AgentLogin>(attempts, std::move(onRetry), call, std::move(caller));
}

QCoro::Task<AgentLogin> ConnectionPlanSignIn::loginInTerminal(QString agent, int cols, int rows, Duration limit,
                                                              int attempts, std::function<void()> onRetry,
                                                              TaskHandle caller)
{
    QPointer<ServerConnection> link(&connection());
    const std::function<QCoro::Task<AgentLogin>()> call = [link, agent, cols, rows, limit]() -> QCoro::Task<AgentLogin> {
        if (!link)
            throw CoreError::notConnected();
        using Method = DaemonMethods::AgentsLogin;
        // The same daemon method as in login(), but with the terminal size filled in.
        co_return co_await link->sideCall<AgentLogin>(QString::fromLatin1(Method::name), Method::Params{agent, cols, rows},
                                                      limit);
    };
    co_return co_await link->retrying<AgentLogin>(attempts, std::move(onRetry), call, std::move(caller));
}

QCoro::Task<AgentLoginResult> ConnectionPlanSignIn::loginWait(QString agent, Duration limit, int attempts,
                                                              std::function<void()> onRetry, TaskHandle caller)
{
    QPointer<ServerConnection> link(&connection());
    const std::function<QCoro::Task<AgentLoginResult>()> call = [link, agent, limit]() -> QCoro::Task<AgentLoginResult> {
        if (!link)
            throw CoreError::notConnected();
        using Method = DaemonMethods::AgentsLoginWait;
        // limit is handed to the single call; the number of attempts goes to retrying()
        // separately.
        co_return co_await link->sideCall<AgentLoginResult>(QString::fromLatin1(Method::name),
                                                            DaemonMethods::AgentParams{agent}, limit);
    };
    co_return co_await link->retrying<AgentLoginResult>(attempts, std::move(onRetry), call, std::move(caller));
}

void ConnectionPlanSignIn::cancelLogin(QString agent)
{
    // connection() would throw here, and with the app gone there is nothing left to cancel
    // through.
    if (!m_app)
        return;
    QPointer<ServerConnection> link(&connection());
    startTask("cancelling a plan sign-in", [link, agent](TaskHandle) -> QCoro::Task<void> {
        // The task may get to run after the connection is destroyed; that ends it quietly, unlike
        // in the login calls.
        if (!link)
            co_return;
        // The caller gets no task to await, so an error has to be handled inside this one.
        try {
            using Method = DaemonMethods::AgentsLoginCancel;
            co_await link->request<NoResult>(QString::fromLatin1(Method::name), DaemonMethods::AgentParams{agent});
        } catch (const std::exception &error) {
            // The sheet has gone; the daemon ends a sign-in nobody finishes on its own.
            qCInfo(lcChat) << "plan sign-in: cancelling on the daemon failed:" << errorText(error);
        }
    });
}

std::shared_ptr<TerminalModel> ConnectionPlanSignIn::signInTerminal(const TerminalInfo &info)
{
    return connection().signInTerminalModel(info);
}

void ConnectionPlanSignIn::releaseSignInTerminal(const QString &terminalID)
{
    // Unlike signInTerminal(), this does nothing once the app is gone, so a late release doesn't
    // throw.
    if (m_app)
        connection().forgetSignInTerminal(terminalID);
}

QList<SessionInfo> ConnectionPlanSignIn::sessions() const
{
    return m_app ? connection().sessions() : QList<SessionInfo>();
}

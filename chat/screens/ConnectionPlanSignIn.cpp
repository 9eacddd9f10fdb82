#include "chat/screens/ConnectionPlanSignIn.h"

#include "app/model/AppModel.h"
#include "servers/ServerStore.h"
#include "core/Errors.h"
#include "core/Log.h"
#include "connection/ServerConnection.h"
#include "connection/wire/DaemonMethods.h"

ConnectionPlanSignIn::ConnectionPlanSignIn(AppModel &app, QUuid serverID)
{
    QPointer<AppModel> guard(&app);
    m_find = [guard, serverID]() -> ServerConnection * { return guard ? &guard->connection(serverID) : nullptr; };
    m_name = [guard, serverID]() -> std::optional<QString> {
        if (!guard)
            return std::nullopt;
        const auto server = guard->store().server(serverID);
        return server ? std::optional<QString>(server->name) : std::nullopt;
    };
}

ConnectionPlanSignIn::ConnectionPlanSignIn(ServerConnection &connection, std::optional<QString> name)
{
    QPointer<ServerConnection> guard(&connection);
    m_find = [guard]() -> ServerConnection * { return guard.data(); };
    m_name = [name] { return name; };
}

ServerConnection &ConnectionPlanSignIn::connection() const
{
    ServerConnection *found = m_find();
    if (!found)
        throw CoreError::notConnected();
    return *found;
}

std::optional<QString> ConnectionPlanSignIn::serverName() const
{
    return m_name();
}

QCoro::Task<void> ConnectionPlanSignIn::connect()
{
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

QCoro::Task<AgentLogin> ConnectionPlanSignIn::login(QString agent, Duration limit, int attempts, std::function<void()> onRetry,
                                                    TaskHandle caller)
{
    QPointer<ServerConnection> link(&connection());
    // The device-code flow leaves the terminal size out.
    const std::function<QCoro::Task<AgentLogin>()> call = [link, agent, limit]() -> QCoro::Task<AgentLogin> {
        if (!link)
            throw CoreError::notConnected();
        using Method = DaemonMethods::AgentsLogin;
        // Built apart from the co_await: g++ 12 destroys a temporary made inside one twice.
        const Method::Params params{agent, std::nullopt, std::nullopt};
        co_return co_await link->sideCall<AgentLogin>(QString::fromLatin1(Method::name), params, limit);
    };
    co_return co_await link->retrying<AgentLogin>(attempts, std::move(onRetry), call, std::move(caller));
}

QCoro::Task<AgentLogin> ConnectionPlanSignIn::loginInTerminal(QString agent, int cols, int rows, Duration limit, int attempts,
                                                              std::function<void()> onRetry, TaskHandle caller)
{
    QPointer<ServerConnection> link(&connection());
    const std::function<QCoro::Task<AgentLogin>()> call = [link, agent, cols, rows, limit]() -> QCoro::Task<AgentLogin> {
        if (!link)
            throw CoreError::notConnected();
        using Method = DaemonMethods::AgentsLogin;
        const Method::Params params{agent, cols, rows};
        co_return co_await link->sideCall<AgentLogin>(QString::fromLatin1(Method::name), params, limit);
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
        const DaemonMethods::AgentParams params{agent};
        co_return co_await link->sideCall<AgentLoginResult>(QString::fromLatin1(Method::name), params, limit);
    };
    co_return co_await link->retrying<AgentLoginResult>(attempts, std::move(onRetry), call, std::move(caller));
}

void ConnectionPlanSignIn::cancelLogin(QString agent)
{
    QPointer<ServerConnection> link(m_find());
    if (!link)
        return;
    startTask("cancelling a plan sign-in", [link, agent](TaskHandle) -> QCoro::Task<void> {
        if (!link)
            co_return;
        try {
            using Method = DaemonMethods::AgentsLoginCancel;
            const DaemonMethods::AgentParams params{agent};
            co_await link->request<NoResult>(QString::fromLatin1(Method::name), params);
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
    if (ServerConnection *found = m_find())
        found->forgetSignInTerminal(terminalID);
}

QList<SessionInfo> ConnectionPlanSignIn::sessions() const
{
    const ServerConnection *found = m_find();
    return found ? found->sessions() : QList<SessionInfo>();
}

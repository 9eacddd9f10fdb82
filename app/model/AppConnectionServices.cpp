/*
 * Routes what a server connection reports to the part of the app model that handles it, keeping no
 * state besides the model reference. Most calls are passed straight through; the code here adds
 * work where shapes differ, turning a browser outcome into a wire result and a session list into
 * the forms the agent and the panes take. The coroutines take their arguments by value, because a
 * caller's references could be gone after a suspension.
 */
#include "app/model/AppConnectionServices.h"

#include "app/model/AppModel.h"
#include "app/model/OpeningsSync.h"
#include "browser/BrowserAgent.h"
#include "chat/connections/ConnectionRelay.h"
#include "chat/panes/ChatOpenings.h"
#include "core/TaskHandle.h"

#include <QPointer>

AppConnectionServices::AppConnectionServices(AppModel &app) : m_app(app) {}

void AppConnectionServices::refreshOpenings(const OpeningList &list, const std::optional<QString> &chatID, const QUuid &serverID)
{
    m_app.openingsSync().refresh(list, chatID, serverID);
}

void AppConnectionServices::listOpenings(const QUuid &serverID)
{
    // The task holds the model weakly: if the model goes before the task body runs, nothing is
    // listed.
    QPointer<AppModel> app(&m_app);
    startTask("listing a server's openings", [app, serverID](TaskHandle) -> QCoro::Task<void> {
        if (app)
            co_await app->openingsSync().sync(serverID);
    });
}

QCoro::Task<BrowserResult> AppConnectionServices::handleBrowserRequest(QString requestID, QUuid serverID, QString chatID,
                                                                       QString op, QJsonObject args)
{
    QPointer<BrowserAgent> agent(&m_app.browserAgent());
    const BrowserAgent::Outcome outcome = co_await agent->handleRequest(requestID, serverID, chatID, op, args);
    // The outcome holds either a refusal or a JSON object. A refusal leaves the value empty and
    // fills in the wire name and message; an object becomes the value and leaves both of those
    // empty. A refusal is thus a normal result here, not an exception.
    if (const auto *refusal = std::get_if<BrowserAgent::Refusal>(&outcome))
        co_return BrowserResult{std::nullopt, refusal->wireName(), refusal->message};
    co_return BrowserResult{QJsonValue(std::get<QJsonObject>(outcome)), {}, {}};
}

void AppConnectionServices::browserMoved(const QUuid &serverID, const QString &chatID, const std::optional<QString> &requestID)
{
    m_app.browserAgent().moved(serverID, chatID, requestID);
}

void AppConnectionServices::browserCancel(const QUuid &serverID, const QString &requestID)
{
    m_app.browserAgent().cancel(serverID, requestID);
}

void AppConnectionServices::noteSessions(const QList<SessionInfo> &sessions, const QUuid &serverID, bool complete)
{
    // One pass builds both lists, so they name the same chats in the same order: the agent needs
    // titles too, the panes just ids. The complete flag goes to the agent alone, so placeChats()
    // can't tell a partial list from a full one.
    QList<QString> ids;
    QList<AgentAccess::ListedChat> listed;
    for (const auto &chat : sessions) {
        ids << chat.id;
        listed << AgentAccess::ListedChat{chat.id, chat.title};
    }
    m_app.browserAgent().noteSessions(listed, serverID, complete);
    m_app.chatOpenings().placeChats(serverID, ids);
}

void AppConnectionServices::forgetChat(const QString &chatID)
{
    m_app.browserAgent().forgetChat(chatID);
}

QCoro::Task<void> AppConnectionServices::relayHandle(LinkMessage message, QUuid serverID)
{
    QPointer<ConnectionRelay> relay(&m_app.relay());
    // The message is moved into the relay and must not be read here afterwards.
    co_await relay->handle(std::move(message), serverID);
}

QList<RelayRequest> AppConnectionServices::relayRequests() const
{
    return m_app.relay().requests();
}

void AppConnectionServices::setRelayRequests(const QList<RelayRequest> &requests)
{
    m_app.relay().setRequests(requests);
}

void AppConnectionServices::refreshEndTitles(const QUuid &serverID, const QList<SessionInfo> &sessions)
{
    m_app.relay().refreshEndTitles(serverID, sessions);
}

QCoro::Task<void> AppConnectionServices::relayServerReady(QUuid serverID)
{
    QPointer<ConnectionRelay> relay(&m_app.relay());
    co_await relay->serverReady(serverID);
}

void AppConnectionServices::dropEndedTerminals(const QUuid &serverID, const QSet<QString> &live)
{
    m_app.chatOpenings().dropEndedTerminals(serverID, live);
}

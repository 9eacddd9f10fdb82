#include "chat/connections/ConnectionRelay.h"

#include "core/Clock.h"
#include "core/Json.h"
#include "core/Log.h"

void ConnectionRelay::setRequests(QList<RelayRequest> requests)
{
    if (requests == m_requests)
        return;
    m_requests = std::move(requests);
    Q_EMIT requestsChanged();
}

QCoro::Task<void> ConnectionRelay::handle(LinkMessage message, QUuid serverID)
{
    qCInfo(lcChat, "a link message %s from %s waits: no chat connection carries it here", qUtf8Printable(message.messageId),
           qUtf8Printable(uuidText(serverID)));
    co_return;
}

QCoro::Task<void> ConnectionRelay::serverReady(QUuid serverID)
{
    qCDebug(lcChat, "links of %s: nothing to publish", qUtf8Printable(uuidText(serverID)));
    co_return;
}

QCoro::Task<void> ConnectionRelay::publishLinks(ChatConnection connection)
{
    qCDebug(lcChat, "chat connection %s: its links wait for both ends' servers", qUtf8Printable(uuidText(connection.id)));
    co_return;
}

void ConnectionRelay::refreshEndTitles(const QUuid &serverID, const QList<SessionInfo> &sessions)
{
    qCDebug(lcChat, "%lld chats of %s listed; no connection ends there", qlonglong(sessions.size()),
            qUtf8Printable(uuidText(serverID)));
}

void ConnectionRelay::forgetAll()
{
    setRequests({});
}

bool ConnectionRelay::hasConnection(const QUuid &, const Date &) const
{
    return false;
}

QCoro::Task<void> ConnectionRelay::fetchPending(QUuid serverID)
{
    qCDebug(lcChat, "links of %s: no chat connection takes waiting messages here", qUtf8Printable(uuidText(serverID)));
    co_return;
}

void ConnectionRelay::markStale()
{
    m_staleSince = Clock::current().now();
}

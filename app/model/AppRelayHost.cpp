/*
 * Answers the chat-connection relay by handing its calls on to the app model. It keeps no state
 * besides the reference to that model, which must outlive it. A missing name or title comes back
 * as none rather than as empty text, and a sync is started as a task of its own, so the caller
 * does not wait for it.
 */
#include "app/model/AppRelayHost.h"

#include "account/SyncService.h"
#include "app/model/AppModel.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"

#include <QPointer>

ChatConnectionLibrary &AppRelayHost::chatConnections()
{
    return m_app.chatConnections();
}

ServerConnection &AppRelayHost::connection(const QUuid &serverID)
{
    return m_app.connection(serverID);
}

std::optional<QString> AppRelayHost::serverName(const QUuid &serverID) const
{
    if (const auto server = m_app.store().server(serverID))
        return server->name;
    return std::nullopt;
}

std::optional<QString> AppRelayHost::liveChatTitle(const QUuid &serverID, const QString &sessionID) const
{
    // Reads only a connection that already exists. Live chats are searched before archived ones,
    // and a match without a title is passed over, so the caller never gets an empty title.
    const ServerConnection *link = m_app.existingConnection(serverID);
    if (!link)
        return std::nullopt;
    for (const QList<SessionInfo> *list : {&link->sessions(), &link->archived()})
        for (const SessionInfo &chat : *list)
            if (chat.id == sessionID && chat.title && !chat.title->isEmpty())
                return *chat.title;
    return std::nullopt;
}

bool AppRelayHost::syncSignedIn() const
{
    return m_app.sync().state() == SyncService::State::signedIn;
}

std::optional<Date> AppRelayHost::lastSynced() const
{
    return m_app.sync().lastSynced();
}

void AppRelayHost::syncNow()
{
    // The task holds a QPointer because the service may be gone by the time it runs.
    QPointer<SyncService> sync(&m_app.sync());
    startTask("syncing after the connections went stale", [sync](TaskHandle) -> QCoro::Task<void> {
        if (sync)
            co_await sync->syncNow();
    });
}

std::optional<QString> AppRelayHost::serviceAddressFrom(const QUuid &serverID) const
{
    return m_app.serviceAddressFrom(serverID);
}

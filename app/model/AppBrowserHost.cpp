/*
 * Answers the browser agent from the app model and passes its actions on, holding no entries or
 * chats itself. A chat's entries take two steps: the side pane's openings give the ids and their
 * order, and the entry store turns each id into an entry. Reporting and publishing run in started
 * tasks whose weak pointers make them do nothing once their target is gone.
 */
#include "app/model/AppBrowserHost.h"

#include "app/model/AppModel.h"
#include "app/model/BrowserRouteSources.h"
#include "app/model/OpeningsSync.h"
#include "browser/BrowserItemStore.h"
#include "chat/panes/ChatOpenings.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"

#include <QPointer>

// The order is that of the pane's openings. An opening whose entry the store no longer holds is
// left out, so the list can be shorter than the pane's browser tabs.
QList<BrowserItem> AppBrowserHost::chatItems(const QString &chatID, const QUuid &serverID) const
{
    QList<BrowserItem> items;
    for (const ChatOpening &opening : m_app.openingsOfChat(chatID, serverID).tabs)
        if (opening.kind == ChatOpening::Kind::browser)
            if (const auto item = m_app.browserItems().item(opening.itemID))
                items << *item;
    return items;
}

// The id comes straight from the front opening and isn't looked up in the store, so a caller still
// has to handle item() finding nothing for it.
std::optional<QUuid> AppBrowserHost::currentBrowserItem(const QString &chatID, const QUuid &serverID) const
{
    const auto front = m_app.openingsOfChat(chatID, serverID).front();
    if (front && front->kind == ChatOpening::Kind::browser)
        return front->itemID;
    return std::nullopt;
}

std::optional<BrowserItem> AppBrowserHost::item(const QUuid &id) const
{
    return m_app.browserItems().item(id);
}

AgentTab *AppBrowserHost::tab(const QUuid &itemID)
{
    if (!m_tabSource)
        return nullptr;
    // Only a web entry the store still holds has a tab; the agent found it among its own chat's
    // entries on that chat's server.
    const auto entry = m_app.browserItems().item(itemID);
    if (!entry || !entry->kind.isWeb())
        return nullptr;
    return m_tabSource(*entry);
}

QUrl AppBrowserHost::localAddress(const QUrl &url, const QUuid &serverID) const
{
    return BrowserRoute::localAddress(url, serverID, browserRouteSources(m_app));
}

QString AppBrowserHost::chatName(const QString &chatID, const QUuid &serverID) const
{
    // Uses only a connection that exists already. A listed chat with a missing or empty title
    // gives "New chat"; "The agent" is for a chat found in neither list, or a server with no
    // connection.
    if (const ServerConnection *link = m_app.existingConnection(serverID))
        for (const QList<SessionInfo> *list : {&link->sessions(), &link->archived()})
            for (const SessionInfo &chat : *list)
                if (chat.id == chatID)
                    return chat.title && !chat.title->isEmpty() ? *chat.title : QStringLiteral("New chat");
    return QStringLiteral("The agent");
}

void AppBrowserHost::revealTab(const QString &chatID, const BrowserItem &item)
{
    // The pane is chosen by the entry's own server, not by a server the caller names.
    const ChatOpening opening = ChatOpening::browser(item.serverID, item.id);
    m_app.chatOpenings().updatePane(item.serverID, chatID, [&](ChatPane &pane) { pane.add(opening); });
}

void AppBrowserHost::reportActive(const QUuid &serverID, const QString &chatID)
{
    QPointer<ServerConnection> link(&m_app.connection(serverID));
    startTask("reporting the chat the browser follows", [link, chatID](TaskHandle) -> QCoro::Task<void> {
        if (link)
            co_await link->reportBrowserActive(chatID);
    });
}

BrowserItem AppBrowserHost::openItem(const BrowserItem::Kind &kind, const QUuid &serverID, const QString &chatID)
{
    return m_app.browserItems().open(kind, serverID, chatID);
}

BrowserItem AppBrowserHost::addBlankItem(const QUuid &serverID, const QString &chatID)
{
    return m_app.openBrowserTabBesideChat(chatID, serverID);
}

void AppBrowserHost::linkToChat(const QString &chatID, const BrowserItem &item)
{
    // The pane gets the entry before the task is started, so showing it doesn't wait for
    // publishing. The task takes just the id, as the item reference may not outlive this call.
    revealTab(chatID, item);
    QPointer<AppModel> app(&m_app);
    const QUuid id = item.id;
    startTask("publishing a page the agent showed", [app, id](TaskHandle) -> QCoro::Task<void> {
        if (app)
            co_await app->openingsSync().addPage(id);
    });
}

void AppBrowserHost::closePage(const QUuid &itemID)
{
    m_app.closeBrowserPage(itemID, false);
}

bool AppBrowserHost::supportsOpenings(const QUuid &serverID) const
{
    const ServerConnection *link = m_app.existingConnection(serverID);
    // No connection and an answer not known yet both count as unsupported.
    return link && link->openingsSupported().value_or(false);
}

std::optional<std::pair<QUuid, AgentAccess::ListedChat>> AppBrowserHost::findChat(const QString &chatID)
{
    // The first match wins, in the store's server order. Unlike chatName(), this goes through
    // connection() for each server it reaches, not just those with an existing connection.
    for (const Server &server : m_app.store().servers()) {
        const ServerConnection &link = m_app.connection(server.id);
        for (const QList<SessionInfo> *list : {&link.sessions(), &link.archived()})
            for (const SessionInfo &chat : *list)
                if (chat.id == chatID)
                    return std::make_pair(server.id, AgentAccess::ListedChat{chat.id, chat.title});
    }
    return std::nullopt;
}

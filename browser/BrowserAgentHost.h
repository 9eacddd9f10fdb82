#pragma once

// What the browser agent needs of the app around it: the chat's browser entries and its side
// pane, the live tab of an entry, chat names, and the report that the browser follows a chat.
// The app model provides it; tests stand in their own. Main thread only.

#include "browser/BrowserItem.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class AgentTab;

class BrowserAgentHost {
public:
    virtual ~BrowserAgentHost() = default;

    // The chat's browser entries on this device, in the order of the chat's openings.
    virtual QList<BrowserItem> chatItems(const QString &chatID, const QUuid &serverID) const = 0;
    // The browser entry the chat's side pane has in front, when its current opening is one.
    virtual std::optional<QUuid> currentBrowserItem(const QString &chatID, const QUuid &serverID) const = 0;
    virtual std::optional<BrowserItem> item(const QUuid &id) const = 0;
    // The entry's live web tab, made (not started) on first use; none for a document or where
    // this device has no web tabs.
    virtual AgentTab *tab(const QUuid &itemID) = 0;
    // The chat's name as the person knows it; "The agent" when the chat is not found.
    virtual QString chatName(const QString &chatID, const QUuid &serverID) const = 0;
    // The entry's tab is added to the chat's side pane unless there, made current, and shown.
    virtual void revealTab(const QString &chatID, const BrowserItem &item) = 0;
    // The store's entry of that kind on the server when there is one, else a new entry of the
    // chat's at the end; saved.
    virtual BrowserItem openItem(const BrowserItem::Kind &kind, const QUuid &serverID, const QString &chatID) = 0;
    // A new web entry of the chat at about:blank, at the end; saved.
    virtual BrowserItem addBlankItem(const QUuid &serverID, const QString &chatID) = 0;
    // The entry becomes the chat's side pane's current tab, shown, and is published as one of the
    // chat's openings on its server (not awaited).
    virtual void linkToChat(const QString &chatID, const BrowserItem &item) = 0;
    // The page closes without telling the server: its tab, its place in the panes, its entry.
    virtual void closePage(const QUuid &itemID) = 0;
    // A server's private host name becomes the loopback address of its saved forward.
    virtual QUrl localAddress(const QUrl &url, const QUuid &serverID) const = 0;
    // The server's daemon keeps the chats' openings (and gives pages their ids).
    virtual bool supportsOpenings(const QUuid &serverID) const = 0;
    // Tells the chat's server that the browser follows the chat now ("browser.active").
    virtual void reportActive(const QUuid &serverID, const QString &chatID) = 0;
};

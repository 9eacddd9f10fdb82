#pragma once

// The app as the browser agent sees it: a chat's browser entries come from its side pane's
// openings and the browser entry store, chat names from the servers' chat lists, and the report
// that the browser follows a chat goes to the chat's server. Web tabs are the browser's own: the
// web engine hands them in as its source of live tabs; until it does (or where this device has no
// web engine), no entry has a live tab and the agent says so.

#include "browser/AgentAccess.h"
#include "browser/BrowserAgentHost.h"

#include <functional>

class AppModel;

class AppBrowserHost final : public BrowserAgentHost {
public:
    explicit AppBrowserHost(AppModel &app) : m_app(app) {}

    QList<BrowserItem> chatItems(const QString &chatID, const QUuid &serverID) const override;
    std::optional<QUuid> currentBrowserItem(const QString &chatID, const QUuid &serverID) const override;
    std::optional<BrowserItem> item(const QUuid &id) const override;
    AgentTab *tab(const QUuid &itemID) override;
    QString chatName(const QString &chatID, const QUuid &serverID) const override;
    void revealTab(const QString &chatID, const BrowserItem &item) override;
    void reportActive(const QUuid &serverID, const QString &chatID) override;
    BrowserItem openItem(const BrowserItem::Kind &kind, const QUuid &serverID, const QString &chatID) override;
    BrowserItem addBlankItem(const QUuid &serverID, const QString &chatID) override;
    void linkToChat(const QString &chatID, const BrowserItem &item) override;
    void closePage(const QUuid &itemID) override;
    // An address naming the server inside the VPN, as the server sees it (see BrowserRoute).
    QUrl localAddress(const QUrl &url, const QUuid &serverID) const override;
    bool supportsOpenings(const QUuid &serverID) const override;

    // The live tab of a web entry, made (not started) on first use; set by the web engine while
    // it runs, cleared as it goes.
    using TabSource = std::function<AgentTab *(const BrowserItem &item)>;
    void setTabSource(TabSource source) { m_tabSource = std::move(source); }

    // The chat among the servers' chats (live, then archived): its server and title.
    std::optional<std::pair<QUuid, AgentAccess::ListedChat>> findChat(const QString &chatID);

private:
    AppModel &m_app;
    TabSource m_tabSource;
};

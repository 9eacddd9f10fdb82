#pragma once

// The chat-connection relay's view of the app model: the connection store, the servers'
// connections and names, the chats' live titles and the account sync's progress.

#include "chat/connections/RelayHost.h"

class AppModel;

class AppRelayHost final : public RelayHost {
public:
    explicit AppRelayHost(AppModel &app) : m_app(app) {}

    ChatConnectionLibrary &chatConnections() override;
    ServerConnection &connection(const QUuid &serverID) override;
    std::optional<QString> serverName(const QUuid &serverID) const override;
    std::optional<QString> liveChatTitle(const QUuid &serverID, const QString &sessionID) const override;
    std::optional<QString> serviceAddressFrom(const QUuid &serverID) const override;
    bool syncSignedIn() const override;
    std::optional<Date> lastSynced() const override;
    void syncNow() override;

private:
    AppModel &m_app;
};

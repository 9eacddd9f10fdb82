#pragma once

// Looking across the chat lists of all servers: the chats that wait for the user, the order of the
// sidebar's server groups, a new chat's look, and whether a saved look still belongs to a chat.

#include "connection/wire/SessionInfo.h"
#include "servers/Server.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class AppModel;

// A chat on a server that waits for the user.
struct InboxEntry {
    Server server;
    SessionInfo session;
    // "<server UUID>/<chat id>"
    QString id() const;
    bool operator==(const InboxEntry &) const = default;
};

// One group of the sidebar: its name (empty: the servers without a group) and its servers, by
// name as file browsers order names (equal names in store order).
struct ServerGroup {
    QString name;
    QList<Server> servers;
    bool operator==(const ServerGroup &) const = default;
};

// Whether a chat needs the user: it needs an approval or failed, waits for approvals or answers,
// or its goal is blocked.
bool needsYou(const SessionInfo &chat);

class InboxBookkeeping {
public:
    explicit InboxBookkeeping(AppModel &app);

    QList<InboxEntry> inbox() const;
    QList<ServerGroup> serverGroups() const;
    void assignLook(const QUuid &serverID, const QString &chatID);
    std::optional<bool> isStaleLookKey(const QString &key);

private:
    AppModel &m_app;
};

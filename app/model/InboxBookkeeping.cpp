/*
 * Derives the inbox and the sidebar's groups afresh on each call from the stored servers and their
 * connections' chat lists, keeping no copy that could go out of date. The same chat lists, with
 * the archived ones added, serve the chat looks: one method passes the known chat ids on to the
 * look store, another judges whether a stored look key still belongs to a chat.
 */
#include "app/model/InboxBookkeeping.h"

#include "app/model/AppModel.h"
#include "chat/looks/ChatLookStore.h"
#include "core/Json.h"
#include "core/LocaleText.h"
#include "connection/ConnectionChats.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"

#include <QSet>

#include <algorithm>

QString InboxEntry::id() const
{
    return uuidText(server.id) + QLatin1Char('/') + session.id;
}

bool needsYou(const SessionInfo &chat)
{
    return chat.status == SessionStatus::needsApproval || chat.status == SessionStatus::error || chat.pendingApprovals > 0
        || chat.pendingQuestions.value_or(0) > 0 || (chat.goal && chat.goal->state == GoalPhase::blocked);
}

InboxBookkeeping::InboxBookkeeping(AppModel &app) : m_app(app) {}

QList<InboxEntry> InboxBookkeeping::inbox() const
{
    QList<InboxEntry> entries;
    QSet<QString> seen;
    for (const auto &server : m_app.store().servers()) {
        // Building the inbox must not create connections, so a server without one is passed over.
        const ServerConnection *connection = m_app.existingConnection(server.id);
        if (!connection)
            continue;
        for (const auto &chat : connection->sessions()) {
            if (!needsYou(chat))
                continue;
            InboxEntry entry{server, chat};
            // The id joins server and chat, so equal chat ids on two servers both stay; a repeat
            // within one server keeps the first.
            if (seen.contains(entry.id()))
                continue;
            seen.insert(entry.id());
            entries << entry;
        }
    }
    return entries;
}

QList<ServerGroup> InboxBookkeeping::serverGroups() const
{
    QList<ServerGroup> groups;
    for (const auto &server : m_app.store().servers()) {
        // Groups arise in the order their first server is stored; the sorts below then settle the
        // final order.
        auto it = std::find_if(groups.begin(), groups.end(), [&](const ServerGroup &g) { return g.name == server.group; });
        if (it == groups.end())
            groups << ServerGroup{server.group, {server}};
        else
            it->servers << server;
    }
    // Within a group by name as file browsers order names; equal names keep their stored order.
    for (auto &group : groups)
        std::stable_sort(group.servers.begin(), group.servers.end(),
                         [](const Server &a, const Server &b) { return LocaleText::standardCompare(a.name, b.name) < 0; });
    std::stable_sort(groups.begin(), groups.end(), [](const ServerGroup &a, const ServerGroup &b) {
        // Servers without a group come last: "b", "" and "B" end up as "B", "b", "".
        if (a.name.isEmpty() != b.name.isEmpty())
            return b.name.isEmpty();
        return a.name < b.name; // by UTF-16 code units: letter case counts, no locale
    });
    return groups;
}

void InboxBookkeeping::assignLook(const QUuid &serverID, const QString &chatID)
{
    const ServerConnection &connection = m_app.connection(serverID);
    QStringList ids;
    for (const auto &chat : connection.sessions())
        ids << chat.id;
    // Archived chats count as well, so the ids cover both lists.
    for (const auto &chat : connection.archived())
        ids << chat.id;
    m_app.chatLooks().fillMissingLooks(serverID, chatID, ids);
}

// True means stale, false means in use, and no value means it can't be told, as for a key that
// doesn't parse.
std::optional<bool> InboxBookkeeping::isStaleLookKey(const QString &key)
{
    const auto parts = ChatLookStore::parseKey(key);
    if (!parts)
        return std::nullopt;
    // Tested before `connection()` is called, which would make a connection for an id that is no
    // longer stored.
    if (!m_app.store().server(parts->first))
        return true;
    ServerConnection &connection = m_app.connection(parts->first);
    for (const auto *list : {&connection.sessions(), &connection.archived()})
        for (const auto &chat : *list)
            if (chat.id == parts->second)
                return false;
    const auto &chats = connection.connectionChats();
    // Absence proves something only while connected and with both lists loaded; otherwise the chat
    // may just not have been listed yet.
    if (connection.state().is(ServerConnection::State::Kind::connected) && chats.chatsListed && chats.archiveListed)
        return true;
    return std::nullopt;
}

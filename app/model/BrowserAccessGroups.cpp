/*
 * Turns the browser agent's saved chats into sorted list entries. groups() builds one entry per
 * saved chat through group(), which looks in the servers' chat lists first and in the agent's
 * memory second, then sorts them with before().
 */
#include "app/model/BrowserAccessGroups.h"

#include "app/model/AppModel.h"
#include "browser/BrowserAgent.h"
#include "connection/ServerConnection.h"
#include "servers/ServerStore.h"

#include <QCoreApplication>
#include <QLocale>

#include <algorithm>

namespace browser_access {

namespace {
QString tr(const char *text)
{
    return QCoreApplication::translate("BrowserAccess", text);
}
} // namespace

BrowserAccessGroup group(AppModel &app, const AgentAccess::SavedChat &chat)
{
    for (const Server &server : app.store().servers()) {
        const ServerConnection &link = app.connection(server.id);
        for (const QList<SessionInfo> *list : {&link.sessions(), &link.archived()})
            for (const SessionInfo &info : *list)
                if (info.id == chat.chatID) {
                    // A listed chat without a title still counts as named, so "New chat" sorts
                    // among the named ones, unlike "Unknown chat".
                    const QString title = info.title && !info.title->isEmpty() ? *info.title : tr("New chat");
                    return {chat, title, server.name, true};
                }
    }
    const auto known = app.browserAgent().access().knownChat(chat.chatID);
    if (!known)
        return {chat, tr("Unknown chat"), std::nullopt, false};
    std::optional<QString> detail;
    // The server may have been removed since the agent saw the chat; the entry then has no detail.
    if (const auto server = app.store().server(known->serverID))
        detail = server->name;
    const bool named = !known->name.isEmpty();
    return {chat, named ? known->name : tr("Unknown chat"), detail, named};
}

bool before(const BrowserAccessGroup &a, const BrowserAccessGroup &b)
{
    if (a.named != b.named)
        return a.named;
    const QLocale locale;
    const QString ta = locale.toLower(a.title);
    const QString tb = locale.toLower(b.title);
    if (ta != tb)
        return ta < tb;
    // Equal titles fall back to the id, which keeps their order the same each time the list is
    // built.
    return a.chat.chatID < b.chat.chatID;
}

QList<BrowserAccessGroup> groups(AppModel &app)
{
    QList<BrowserAccessGroup> out;
    for (const AgentAccess::SavedChat &chat : app.browserAgent().access().savedChats())
        out << group(app, chat);
    std::sort(out.begin(), out.end(), before);
    return out;
}

} // namespace browser_access

/*
 * Builds each command from the connection's state at that moment plus a function to run later. The
 * state isn't followed, so fill has to run again on fresh values for the menu to keep up. The
 * functions hold a copy of the chat and a QPointer to the host or model, so running one after its
 * target is gone does nothing.
 */
#include "app/window/FocusedChatCommands.h"

#include "app/model/AppModel.h"
#include "chat/screens/SessionActionHost.h"
#include "connection/ServerConnection.h"
#include "connection/wire/SessionInfo.h"
#include "connection/wire/Versions.h"

#include <QPointer>

namespace {
// The result points into the connection's sessions, so callers read it at once and don't keep it
// in a command.
const SessionInfo *listed(const ServerConnection &connection, const QString &chatID)
{
    for (const SessionInfo &s : connection.sessions())
        if (s.id == chatID)
            return &s;
    return nullptr;
}
} // namespace

std::optional<ForkChatCommand> FocusedChatCommands::fork(AppModel &app, const SessionSelection &chat, SessionActionHost &actions)
{
    const ServerConnection &connection = app.connection(chat.serverID);
    if (!connection.hello() || !versionAtLeast(connection.hello()->daemon.version, QStringLiteral("0.5.8")))
        return std::nullopt;
    bool enabled = !connection.aiOff();
    // A chat the server doesn't list has no status to hold it back, so the AI switch alone
    // decides.
    if (const SessionInfo *info = listed(connection, chat.sessionID))
        enabled = enabled && info->status != SessionStatus::working && info->status != SessionStatus::needsApproval;
    QPointer<SessionActionHost> host(&actions);
    return ForkChatCommand{enabled, [host, chat] {
                               if (host)
                                   host->raise(SessionActions::Fork{chat});
                           }};
}

std::optional<ReadChatCommand> FocusedChatCommands::read(AppModel &app, const SessionSelection &chat, SessionActionHost &actions)
{
    const SessionInfo *info = listed(app.connection(chat.serverID), chat.sessionID);
    // This asks whether a read state was reported, not what it is: a reported false still gives a
    // command, the one that marks the chat unread.
    if (!info || !info->unread)
        return std::nullopt;
    // Copied so that running the command does what the menu offered, even if the state has changed
    // since.
    const bool unread = *info->unread;
    QPointer<SessionActionHost> host(&actions);
    return ReadChatCommand{unread, [host, chat, unread] {
                               if (host)
                                   host->markRead(chat, unread);
                           }};
}

NewBrowserTabCommand FocusedChatCommands::newBrowserTab(AppModel &app, const SessionSelection &chat)
{
    QPointer<AppModel> model(&app);
    return NewBrowserTabCommand{[model, chat] {
        if (model)
            model->openBrowserTabBesideChat(chat.sessionID, chat.serverID);
    }};
}

void FocusedChatCommands::fill(FocusedValues &values, AppModel &app, const std::optional<SessionSelection> &chat,
                               SessionActionHost &actions)
{
    // An empty chat id is how a draft's selection looks, and a draft has nothing to fork or mark.
    if (!chat || chat->sessionID.isEmpty())
        return;
    if (!values.forkChat)
        values.forkChat = fork(app, *chat, actions);
    if (!values.readChat)
        values.readChat = read(app, *chat, actions);
    if (!values.newBrowserTab)
        values.newBrowserTab = newBrowserTab(app, *chat);
}

/*
 * Builds the context menus for chats, terminals and Files views as plain lists of entries, without
 * carrying anything out. Each public `entries` function looks its target up in the app's current
 * state, picks the entries that state permits, and returns an empty list when the target is
 * unknown. An entry either names something to do directly, such as opening a window or copying an
 * ID, or carries a `SessionAction` for the host to raise. Before a menu leaves its `entries`
 * function, `aimed` stamps the target's group, server and ID on it, so that a chosen entry can be
 * carried out on its own. The lists are snapshots: a later change of status, agent or title shows
 * only once the menu is built again.
 */
#include "chat/screens/SessionMenu.h"

#include "app/model/AppModel.h"
#include "chat/connections/ChatConnectionLibrary.h"
#include "connection/ServerConnection.h"
#include "connection/wire/AgentInfo.h"
#include "connection/wire/SessionInfo.h"
#include "connection/wire/TerminalInfo.h"
#include "connection/wire/Versions.h"
#include "files/FilesItemStore.h"
#include "servers/ServerStore.h"

namespace {

using Does = SessionMenuEntry::Does;
using namespace SessionActions;

SessionMenuEntry button(QString title, QString symbol, QString key, Does does, std::optional<SessionAction> action = std::nullopt)
{
    SessionMenuEntry e;
    e.title = std::move(title);
    e.symbol = std::move(symbol);
    e.key = std::move(key);
    e.does = does;
    e.action = std::move(action);
    return e;
}

// Gives the entry `Does::raise` together with its action, so the two can't get out of step. The
// action holds its own copy of the selection and does not depend on the later stamping by `aimed`.
SessionMenuEntry raising(QString title, QString symbol, QString key, SessionAction action)
{
    return button(std::move(title), std::move(symbol), std::move(key), Does::raise, std::move(action));
}

// False until the daemon's hello is there; the check on `hello()` must come first because the
// version is read through it. Without a hello, a live chat's menu therefore takes its oldest form:
// no Fork, no Connect, and Close in place of Archive and Delete.
bool daemonAtLeast(const ServerConnection &connection, const char *minimum)
{
    return connection.hello() && versionAtLeast(connection.hello()->daemon.version, QString::fromLatin1(minimum));
}

// The result points into `list`, so it is usable only while that list lives and stays unchanged.
// Null means no match.
const SessionInfo *find(const QList<SessionInfo> &list, const QString &id)
{
    for (const SessionInfo &s : list)
        if (s.id == id)
            return &s;
    return nullptr;
}

QList<SessionMenuEntry> archivedMenu(AppModel &app, const SessionSelection &selection, const SessionInfo &session)
{
    const std::optional<Server> server = app.store().server(selection.serverID);
    SessionMenuEntry remove = raising(QStringLiteral("Delete Permanently\u2026"), QStringLiteral("trash"), QStringLiteral("d"),
                                      Delete{selection, session.title.value_or(QStringLiteral("New chat")),
                                             server ? server->name : QStringLiteral("the server")});
    remove.destructive = true;
    return {button(QStringLiteral("New Window"), QStringLiteral("macwindow"), QStringLiteral("o"), Does::openWindow),
            raising(QStringLiteral("Restore"), QStringLiteral("arrow.uturn.backward"), {}, Restore{selection}),
            button(QStringLiteral("Copy ID"), QStringLiteral("doc.on.doc"), QStringLiteral("c"), Does::copyID),
            SessionMenuEntry::divider(), remove};
}

QList<SessionMenuEntry> liveMenu(AppModel &app, ServerConnection &connection, const SessionSelection &selection,
                                 const SessionInfo &session, bool showsRename, bool wrens)
{
    // Only a running turn counts here; a chat waiting for approval does not, though `forkButton`
    // treats it as busy as well.
    const bool working = session.status == SessionStatus::working;
    QList<AgentInfo> installed;
    for (const AgentInfo &agent : connection.agents())
        if (agent.installed)
            installed << agent;

    QList<SessionMenuEntry> menu;
    // An untitled chat passes an empty string, not the "New chat" that Delete uses, so the
    // placeholder isn't handed over as if it were the chat's title.
    if (showsRename)
        menu << raising(QStringLiteral("Rename\u2026"), QStringLiteral("pencil"), QStringLiteral("r"),
                        Rename{selection, session.title.value_or(QString())});
    if (daemonAtLeast(connection, "0.5.8"))
        menu << SessionMenu::forkButton(app, selection, session);
    menu << button(QStringLiteral("New Window"), QStringLiteral("macwindow"), QStringLiteral("o"), Does::openWindow);
    menu << raising(QStringLiteral("Settings\u2026"), QStringLiteral("gearshape"), QStringLiteral("s"), Settings{selection});
    if (const auto read = SessionMenu::readButton(session))
        menu << *read;
    // The look sheet, while chats wear wrens.
    if (wrens)
        menu << raising(QStringLiteral("Look\u2026"), QStringLiteral("bird"), {}, Look{selection});
    if (daemonAtLeast(connection, "0.5.13")) {
        menu << raising(QStringLiteral("Connect to Another Chat\u2026"), QStringLiteral("link.badge.plus"), QStringLiteral("k"),
                        Connect{selection});
        // Needs at least one saved connection for this chat, on top of the version check around
        // it.
        if (!app.chatConnections().connections(selection.serverID, selection.sessionID).isEmpty())
            menu << raising(QStringLiteral("Connections\u2026"), QStringLiteral("link"), {}, Connections{selection});
    }
    // With a single installed agent there is nothing to switch to. The count may leave out the
    // chat's own agent: if that one isn't installed but two others are, the submenu lists those
    // two and no row is checked.
    if (installed.size() >= 2) {
        SessionMenuEntry agents;
        agents.kind = SessionMenuEntry::Kind::submenu;
        agents.title = QStringLiteral("Switch Agent");
        agents.symbol = QStringLiteral("arrow.left.arrow.right");
        agents.enabled = !working;
        for (const AgentInfo &agent : installed) {
            if (agent.id == session.agent) {
                // The current agent stays in the list as a checked, disabled row. It still takes
                // up an index, which matters because the host finds a chosen entry by its position
                // in the menu and submenu.
                SessionMenuEntry current = button(agent.name, QStringLiteral("checkmark"), {}, Does::nothing);
                current.enabled = false;
                agents.children << current;
            } else {
                agents.children << raising(agent.name, {}, {},
                                           SwitchAgent{AgentSwitch{selection, agent, {}, std::nullopt, std::nullopt}});
            }
        }
        menu << agents;
    }
    // Searches all the connection's agents, not just `installed`, so the move depends on what the
    // chat's own agent reports. An agent that doesn't say whether it can move folders counts as
    // unable, and the entry is left out; during a turn it is shown but disabled.
    for (const AgentInfo &agent : connection.agents()) {
        if (agent.id != session.agent)
            continue;
        if (agent.canMoveFolder.value_or(false)) {
            SessionMenuEntry move = raising(QStringLiteral("Move to Folder\u2026"), QStringLiteral("folder"), QStringLiteral("m"),
                                            Move{selection, session.cwd});
            move.enabled = !working;
            menu << move;
        }
        break;
    }
    menu << button(QStringLiteral("Copy ID"), QStringLiteral("doc.on.doc"), QStringLiteral("c"), Does::copyID);
    menu << SessionMenuEntry::divider();
    if (working)
        menu << raising(QStringLiteral("Stop"), QStringLiteral("stop.circle"), QStringLiteral("."), Stop{selection});
    // Archive and Delete replace Close as a set, so a menu never offers both ways. A daemon at
    // 0.5.7, for example, gets Archive and Delete here but no Fork above, which needs 0.5.8.
    // Archive and Close carry `working` as it was when the menu was built.
    if (daemonAtLeast(connection, "0.5.6")) {
        menu << raising(QStringLiteral("Archive"), QStringLiteral("archivebox"), QStringLiteral("a"),
                        Archive{selection, working});
        SessionMenuEntry remove = raising(QStringLiteral("Delete\u2026"), QStringLiteral("trash"), QStringLiteral("d"),
                                          DeleteChat{selection, session.title.value_or(QStringLiteral("New chat"))});
        remove.destructive = true;
        menu << remove;
    } else {
        menu << raising(QStringLiteral("Close"), QStringLiteral("xmark.circle"), QStringLiteral("w"), Close{selection, working});
    }
    return menu;
}

// Names the menu's target on every entry, submenus included.
QList<SessionMenuEntry> aimed(QList<SessionMenuEntry> entries, const QString &group, const QUuid &serverID, const QString &id)
{
    // Iterates by reference so that the stamps land in the list being returned. Dividers are
    // stamped too, and the recursion ends at entries without children.
    for (SessionMenuEntry &e : entries) {
        e.group = group;
        e.serverID = serverID;
        e.targetID = id;
        e.children = aimed(e.children, group, serverID, id);
    }
    return entries;
}

} // namespace

namespace SessionMenu {

// The archive is searched first, so a chat found in both lists gets the archive's menu.
// `showsRename` and `wrens` affect live chats only.
QList<SessionMenuEntry> entries(AppModel &app, const SessionSelection &selection, bool showsRename, bool wrens)
{
    ServerConnection &connection = app.connection(selection.serverID);
    if (const SessionInfo *archived = find(connection.archived(), selection.sessionID))
        return aimed(archivedMenu(app, selection, *archived), QStringLiteral("session"), selection.serverID, selection.sessionID);
    if (const SessionInfo *live = find(connection.sessions(), selection.sessionID))
        return aimed(liveMenu(app, connection, selection, *live, showsRename, wrens), QStringLiteral("session"),
                     selection.serverID, selection.sessionID);
    return {};
}

// Does not check the daemon's version; `liveMenu` does that before calling. The entry comes back
// without a target, which `aimed` adds later, though its Fork action already names the chat.
SessionMenuEntry forkButton(AppModel &app, const SessionSelection &selection, const SessionInfo &session)
{
    const bool aiOff = app.connection(selection.serverID).aiOff();
    const bool busy = session.status == SessionStatus::working || session.status == SessionStatus::needsApproval;
    SessionMenuEntry fork = raising(aiOff ? QStringLiteral("Fork (AI Is Off)") : QStringLiteral("Fork"),
                                    QStringLiteral("arrow.triangle.branch"), QStringLiteral("f"), Fork{selection});
    fork.enabled = !busy && !aiOff;
    // The help text follows `busy` alone. With AI off and no turn running, the entry is disabled
    // with the ordinary help, and the title gives the reason.
    fork.help = busy ? QStringLiteral("Wait for this turn to finish, or stop it, to fork.")
                     : QStringLiteral("A copy of this chat that goes its own way");
    return fork;
}

// `unread` has three states: no value gives no entry, true offers Mark as Read, and false offers
// Mark as Unread. The two can share the key "u" because at most one of them is returned.
std::optional<SessionMenuEntry> readButton(const SessionInfo &session)
{
    if (!session.unread)
        return std::nullopt;
    if (*session.unread)
        return button(QStringLiteral("Mark as Read"), QStringLiteral("bubble.left"), QStringLiteral("u"), Does::markRead);
    return button(QStringLiteral("Mark as Unread"), QStringLiteral("bubble.left.fill"), QStringLiteral("u"), Does::markUnread);
}

} // namespace SessionMenu

namespace TerminalMenu {

QList<SessionMenuEntry> entries(AppModel &app, const TerminalSelection &selection)
{
    ServerConnection &connection = app.connection(selection.serverID);
    for (const TerminalInfo &terminal : connection.terminals()) {
        if (terminal.id != selection.terminalID)
            continue;
        // An ended terminal never counts as busy, even if its last report still says so: `busy`
        // true with `isEnded()` true gives false. A missing report also counts as not busy. The
        // result travels in the Close action.
        const bool busy = terminal.busy.value_or(false) && !terminal.isEnded();
        return aimed({button(QStringLiteral("New Window"), QStringLiteral("macwindow"), QStringLiteral("o"), Does::openWindow),
                      raising(QStringLiteral("Rename\u2026"), QStringLiteral("pencil"), QStringLiteral("r"),
                              RenameTerminal{selection, terminal.title}),
                      SessionMenuEntry::divider(),
                      raising(QStringLiteral("Close"), QStringLiteral("xmark.circle"), QStringLiteral("w"),
                              CloseTerminal{selection, terminal.title, busy, terminal.program})},
                     QStringLiteral("terminal"), selection.serverID, selection.terminalID);
    }
    return {};
}

} // namespace TerminalMenu

namespace FilesMenu {

// The item comes from the app's own store, not from a server connection, so this menu doesn't
// depend on a daemon's hello or version. Entries keep their target as text, hence the conversion
// through `upperUuid`, while the actions carry the selection unchanged.
QList<SessionMenuEntry> entries(AppModel &app, const FilesSelection &selection)
{
    const std::optional<FilesItem> item = app.fileItems().item(selection.itemID);
    if (!item)
        return {};
    return aimed({button(QStringLiteral("New Window"), QStringLiteral("macwindow"), QStringLiteral("o"), Does::openWindow),
                  raising(QStringLiteral("Rename\u2026"), QStringLiteral("pencil"), QStringLiteral("r"),
                          RenameFiles{selection, item->name}),
                  SessionMenuEntry::divider(),
                  raising(QStringLiteral("Close"), QStringLiteral("xmark.circle"), QStringLiteral("w"), CloseFiles{selection})},
                 QStringLiteral("files"), selection.serverID, upperUuid(selection.itemID));
}

} // namespace FilesMenu

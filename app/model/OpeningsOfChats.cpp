/*
 * Works out which chat a terminal, Files view or browser page belongs to, and updates panes and
 * items when a tab is opened, reordered or moved to its server. The link is looked up, not stored
 * in one place: liveChatOfOpening rules out what is moved, ended or deleted and leaves the rest to
 * chatOfOpening, and openingsOfChat runs it over a server's items to build a chat's tabs. Changes
 * are made locally at once; the tasks started here to tell the daemon do not undo them on failure.
 */
#include "app/model/OpeningsOfChats.h"

#include "app/model/OpeningsSync.h"
#include "browser/BrowserItemStore.h"
#include "chat/panes/ChatOpenings.h"
#include "core/Log.h"
#include "core/TaskHandle.h"
#include "connection/ServerConnection.h"
#include "connection/wire/DaemonMethods.h"
#include "connection/wire/Opening.h"
#include "connection/wire/Replies.h"
#include "files/FilesItemStore.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

OpeningsOfChats::OpeningsOfChats(AppModel &app) : m_app(app) {}

// Asks the most direct source first: the chat the caller names, then the chat noted on the Files
// view or page itself, then the holder among the panes. It does not ask whether the opening still
// exists; liveChatOfOpening adds that.
std::optional<QString> OpeningsOfChats::chatOfOpening(const ChatOpening &opening, const std::optional<QString> &fromChat) const
{
    if (fromChat)
        return fromChat;
    if (opening.kind == ChatOpening::Kind::files)
        if (const auto view = m_app.fileItems().item(opening.itemID); view && view->fromChat)
            return view->fromChat;
    if (opening.kind == ChatOpening::Kind::browser)
        if (const auto page = m_app.browserItems().item(opening.itemID); page && page->fromChat)
            return page->fromChat;
    return m_app.chatOpenings().holder(opening);
}

std::optional<QString> OpeningsOfChats::liveChatOfOpening(const ChatOpening &opening,
                                                          const std::optional<TerminalInfo> &terminal) const
{
    // Once moved to its server an opening belongs to no chat, even if its item or a pane still
    // names one.
    if (m_app.chatOpenings().moved().contains(opening.id()))
        return std::nullopt;
    switch (opening.kind) {
    case ChatOpening::Kind::files:
        if (!m_app.fileItems().item(opening.itemID))
            return std::nullopt;
        return chatOfOpening(opening, std::nullopt);
    case ChatOpening::Kind::browser:
        if (!m_app.browserItems().item(opening.itemID))
            return std::nullopt;
        return chatOfOpening(opening, std::nullopt);
    case ChatOpening::Kind::terminal: {
        // A caller that already walks the terminals passes the one it has; otherwise it is
        // searched by id in the server's list. One that is not listed counts as gone, just like
        // one that has ended.
        std::optional<TerminalInfo> info = terminal;
        if (!info) {
            if (auto *connection = &m_app.connection(opening.serverID))
                for (const auto &listed : connection->terminals())
                    if (listed.id == opening.terminalID) {
                        info = listed;
                        break;
                    }
        }
        if (!info || info->isEnded())
            return std::nullopt;
        return chatOfOpening(opening, info->fromChat);
    }
    }
    return std::nullopt;
}

ChatPane OpeningsOfChats::openingsOfChat(const QString &chatID, const QUuid &serverID) const
{
    ChatPane pane = m_app.chatOpenings().pane(serverID, chatID);
    QList<ChatOpening> own;
    for (const auto &terminal : m_app.connection(serverID).terminals()) {
        const ChatOpening opening = ChatOpening::terminal(serverID, terminal.id);
        if (liveChatOfOpening(opening, terminal) == chatID)
            own << opening;
    }
    for (const auto &view : m_app.fileItems().items(serverID)) {
        const ChatOpening opening = ChatOpening::files(serverID, view.id);
        if (liveChatOfOpening(opening, std::nullopt) == chatID)
            own << opening;
    }
    for (const auto &page : m_app.browserItems().items(serverID)) {
        const ChatOpening opening = ChatOpening::browser(serverID, page.id);
        if (liveChatOfOpening(opening, std::nullopt) == chatID)
            own << opening;
    }
    // Saved order comes first, without tabs that are gone or repeated, then the openings the pane
    // did not list. With saved tabs A, B, C and live openings C, A, D the result is A, C, D. Only
    // this copy of the pane changes.
    QList<ChatOpening> tabs;
    for (const auto &tab : pane.tabs)
        if (own.contains(tab) && !tabs.contains(tab))
            tabs << tab;
    for (const auto &opening : own)
        if (!tabs.contains(opening))
            tabs << opening;
    pane.tabs = tabs;
    return pane;
}

// An untitled chat still gives a text, while no value means the opening has no known chat or the
// chat is in neither list.
std::optional<QString> OpeningsOfChats::chatTitle(const ChatOpening &opening, const std::optional<QString> &fromChat) const
{
    const auto chat = chatOfOpening(opening, fromChat);
    if (!chat)
        return std::nullopt;
    const ServerConnection &connection = m_app.connection(opening.serverID);
    for (const auto *list : {&connection.sessions(), &connection.archived()})
        for (const auto &info : *list)
            if (info.id == *chat)
                return info.title.value_or(QCoreApplication::translate("AppModel", "New chat"));
    return std::nullopt;
}

void OpeningsOfChats::showFileBesideSession(const QString &chatID, const QUuid &serverID)
{
    QString folder = QStringLiteral("~");
    for (const auto &info : m_app.connection(serverID).sessions())
        if (info.id == chatID) {
            // A chat listed without a folder opens the home folder too.
            if (!info.cwd.isEmpty())
                folder = info.cwd;
            break;
        }
    showFileBesideChat(folder, std::nullopt, std::nullopt, chatID, serverID);
}

void OpeningsOfChats::showFileBesideChat(const QString &folder, const std::optional<QString> &select,
                                         const std::optional<QString> &rememberPath, const QString &chatID, const QUuid &serverID)
{
    // Searching from the end reuses the chat's last Files tab on this server, so repeated calls
    // don't pile up views.
    std::optional<FilesItem> view;
    const auto tabs = openingsOfChat(chatID, serverID).tabs;
    for (auto it = tabs.rbegin(); it != tabs.rend() && !view; ++it)
        if (it->kind == ChatOpening::Kind::files && it->serverID == serverID)
            view = m_app.fileItems().item(it->itemID);
    // Noting the chat on the new view is what lets chatOfOpening find it without asking the panes.
    if (!view) {
        view = m_app.fileItems().add(serverID);
        m_app.fileItems().setFromChat(view->id, chatID);
    }
    const QUuid id = view->id;
    m_app.fileItems().update(id, [&](FilesItem &item) {
        // The sort order is kept only if the right side already shows this server; coming from
        // another place it starts without one.
        const auto sort = item.right.location.isServer(serverID) ? item.right.sort : std::nullopt;
        item.right = FilesPlace{FileLocation::server(serverID), folder, sort};
    });
    m_app.setFilesGoTo(FilesGoTo{id, QUuid::createUuid(), select});
    QPointer<AppModel> app(&m_app);
    startTask("publishing a Files view", [app, id](TaskHandle) -> QCoro::Task<void> {
        if (app)
            co_await app->openingsSync().addFilesView(id);
    });
    const ChatOpening opening = ChatOpening::files(serverID, id);
    m_app.chatOpenings().updatePane(serverID, chatID,
                                    [&](ChatPane &pane) { pane.addRemembering(opening, std::nullopt, rememberPath); });
    m_app.chatOpenings().updatePane(serverID, chatID, [&](ChatPane &pane) { pane.add(opening); });
}

// Choosing the chat itself marks its pane as not shown and clears its pushed opening, while the
// tabs stay in the pane.
void OpeningsOfChats::openChatFromSidebar(const SessionSelection &chat)
{
    m_app.setSelection(chat);
    m_app.setSelectedServerID(chat.serverID);
    m_app.chatOpenings().updatePane(chat.serverID, chat.sessionID, [](ChatPane &pane) { pane.shown = false; });
    m_app.chatOpenings().setPushed(chat.serverID, chat.sessionID, std::nullopt);
}

bool OpeningsOfChats::showOpeningInChat(const ChatOpening &opening)
{
    const auto chat = liveChatOfOpening(opening, std::nullopt);
    if (!chat)
        return false;
    const auto &sessions = m_app.connection(opening.serverID).sessions();
    // Archived chats are a separate list and don't count here. A false result means nothing was
    // changed.
    const bool listed = std::any_of(sessions.begin(), sessions.end(), [&](const SessionInfo &info) { return info.id == *chat; });
    if (!listed)
        return false;
    m_app.openChat(SessionSelection{opening.serverID, *chat});
    m_app.chatOpenings().updatePane(opening.serverID, *chat, [&](ChatPane &pane) { pane.add(opening); });
    return true;
}

void OpeningsOfChats::moveOpening(const QString &chatID, const ChatOpening &moved, const ChatOpening &before)
{
    // Starts from the merged list, so a tab that the saved pane lacks can be moved too, and the
    // full order is saved.
    QList<ChatOpening> tabs = openingsOfChat(chatID, moved.serverID).tabs;
    const qsizetype from = tabs.indexOf(moved);
    if (from < 0)
        return;
    // Taken out before the target is searched, so the index fits the shortened list. Moving A
    // before C in A, B, C, D leaves B, C, D, finds C at 1 and gives B, A, C, D. A target that is
    // not there sends the tab to the end.
    tabs.removeAt(from);
    qsizetype to = tabs.indexOf(before);
    if (to < 0)
        to = tabs.size();
    tabs.insert(to, moved);
    m_app.chatOpenings().updatePane(moved.serverID, chatID, [&](ChatPane &pane) { pane.tabs = tabs; });

    QPointer<ServerConnection> connection(&m_app.connection(moved.serverID));
    // Anything but a definite yes ends here, with the new order already saved locally.
    if (connection->openingsSupported() != true)
        return;
    QStringList ids;
    // The daemon gets only browser pages that have an opening id; other tabs are skipped and the
    // pages keep their relative order.
    for (const auto &tab : tabs)
        if (tab.kind == ChatOpening::Kind::browser)
            if (const auto page = m_app.browserItems().item(tab.itemID); page && page->openingID)
                ids << *page->openingID;
    if (ids.isEmpty())
        return;
    const OpeningParams::Reorder params{chatID, ids};
    startTask("reordering a chat's openings", [connection, params](TaskHandle) -> QCoro::Task<void> {
        if (!connection)
            co_return;
        try {
            co_await connection->openingsRequest<AnyReply>(QStringLiteral("openings.reorder"), params);
        } catch (const std::exception &error) {
            // The tabs here keep their new order; the daemon keeps its own until the next change.
            qCDebug(lcApp, "openings.reorder failed: %s", qUtf8Printable(errorText(error)));
        }
    });
}

void OpeningsOfChats::moveOpeningToServer(const ChatOpening &opening)
{
    // Read before the move, because liveChatOfOpening gives none for an opening in moved() and the
    // cases below need the chat.
    const auto chat = liveChatOfOpening(opening, std::nullopt);
    m_app.chatOpenings().moveToServer(opening);
    QPointer<ServerConnection> connection(&m_app.connection(opening.serverID));
    const bool supported = connection->openingsSupported() == true;
    switch (opening.kind) {
    case ChatOpening::Kind::files: {
        const auto view = m_app.fileItems().item(opening.itemID);
        // The daemon is told only when the view has an opening id, a live chat and a server that
        // supports openings; the local move goes ahead regardless.
        if (view && view->openingID && chat && supported)
            m_app.openingsSync().moveToServer(connection, *chat, *view->openingID, opening.itemID, false);
        m_app.fileItems().setFromChat(opening.itemID, std::nullopt);
        if (chat)
            m_app.chatOpenings().setPushed(opening.serverID, *chat, std::nullopt);
        m_app.setFilesSelection(FilesSelection{opening.serverID, opening.itemID});
        m_app.setSelectedServerID(opening.serverID);
        break;
    }
    case ChatOpening::Kind::browser: {
        const auto page = m_app.browserItems().item(opening.itemID);
        if (page && page->openingID && chat && supported)
            m_app.openingsSync().moveToServer(connection, *chat, *page->openingID, opening.itemID, true);
        m_app.browserItems().setFromChat(std::nullopt, opening.itemID);
        if (chat)
            m_app.chatOpenings().setPushed(opening.serverID, *chat, std::nullopt);
        m_app.setBrowserSelection(BrowserSelection{opening.serverID, opening.itemID});
        m_app.setSelectedServerID(opening.serverID);
        break;
    }
    case ChatOpening::Kind::terminal: {
        const QString terminalID = opening.terminalID;
        // A terminal is moved by its own request, sent without asking for openings support; the
        // selection below doesn't wait for the reply.
        startTask("moving a terminal to its server", [connection, terminalID](TaskHandle) -> QCoro::Task<void> {
            if (!connection)
                co_return;
            try {
                co_await connection->request<DaemonMethods::TerminalMoveToServer::Reply>(
                    QString::fromLatin1(DaemonMethods::TerminalMoveToServer::name),
                    DaemonMethods::TerminalMoveToServer::Params{terminalID});
            } catch (const std::exception &error) {
                // The terminal belongs to no chat here either way.
                qCDebug(lcApp, "terminal.move_to_server failed: %s", qUtf8Printable(errorText(error)));
            }
        });
        if (chat)
            m_app.chatOpenings().setPushed(opening.serverID, *chat, std::nullopt);
        m_app.setTerminalSelection(TerminalSelection{opening.serverID, opening.terminalID});
        m_app.setSelectedServerID(opening.serverID);
        break;
    }
    }
}

#pragma once

// Making something new for a server and showing it in the main window: a draft chat (and its
// adoption once the daemon made it a chat), a terminal, a Files view, a server path in Files, a
// new port forward, the choice of the server; a blank page beside a chat, a server's web address
// or a running forward's page in the system browser; closing pages and Files views.

#include "app/model/AppModel.h"

class NewThings {
public:
    explicit NewThings(AppModel &app);

    // The server an operation works on: the given one, the window's server, (for chats and
    // terminals) the server of the last new chat, then the first saved server.
    std::optional<Server> serverFor(const std::optional<Server> &given, bool lastNewChatToo) const;

    void startNew(AppModel::NewThing thing);
    void create(AppModel::NewThing thing, const Server &server);
    void newChat(const std::optional<Server> &server);
    QCoro::Task<void> newTerminal(std::optional<Server> server);
    void newFilesView(const std::optional<Server> &server);
    void showFiles(const std::optional<Server> &server);
    void showInFiles(const QUuid &serverID, const QString &path);
    void newForward(const std::optional<Server> &server);
    QCoro::Task<void> openLink(QUrl url, QUuid serverID);
    QCoro::Task<void> openForward(SavedForward forward, QUrl url);
    BrowserItem openBrowserTabBesideChat(const QString &chatID, const QUuid &serverID);
    void closeBrowserPage(const QUuid &itemID, bool tellServer);
    void closeFilesView(const QUuid &itemID, bool tellServer);
    void adoptDraft(SessionModel *model, const QUuid &serverID);

    // Shows a Files view in the main window.
    void showFilesView(const FilesItem &view);
    // The server's oldest Files view, else a new one.
    FilesItem filesViewOf(const QUuid &serverID);

private:
    AppModel &m_app;
};
